/*
 * Runs the work on its own thread with a shared counter that a timer samples, and posts the ending
 * back as a queued call, so that the worker itself never touches running_ or the timer.
 */
#include "background_count.h"

#include <QMetaObject>
#include <utility>

namespace kelvane::desktop {

BackgroundCount::BackgroundCount(QObject* parent) : QObject(parent) {
  poll_.setInterval(200);
  connect(&poll_, &QTimer::timeout, this, [this] {
    if (rows_read_) emit progressed(rows_read_->load());
  });
}

BackgroundCount::~BackgroundCount() {
  Stop();
}

// Blocks until the work returns, so the work has to watch its stop token.
void BackgroundCount::Stop() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

bool BackgroundCount::Start(Work work, std::function<void()> done) {
  if (running_) return false;
  if (thread_.joinable()) thread_.join();  // a count that ended, its `done` queued already
  running_ = true;
  rows_read_ = std::make_shared<std::atomic<std::size_t>>(0);
  poll_.start();
  thread_ = std::jthread([this, work = std::move(work), done = std::move(done),
                          rows = rows_read_](std::stop_token stop) mutable {
    work(stop, *rows);
    // Queued to this object: dropped when the object is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, done = std::move(done), rows] {
          // After Stop on a living object this still runs; running_ stays true until the event
          // loop gets here.
          running_ = false;
          poll_.stop();
          emit progressed(rows->load());
          if (done) done();
        },
        Qt::QueuedConnection);
  });
  return true;
}

}  // namespace kelvane::desktop
