/*
 * Moves a long action to a worker thread and holds the caller in a nested event loop until it
 * ends, so the call blocks while windows stay live. Two atomics carry the progress counts from the
 * worker to a timer on this thread, and a stop token carries a cancel the other way. The worker
 * can hand a task back through OnUiThread, which that same nested loop serves.
 */
#include "progress_runner.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "common_dialogs.h"

namespace kelvane::desktop {
namespace {

constexpr auto kAnswerPoll = std::chrono::milliseconds(50);
constexpr int kProgressTickMs = 100;

}  // namespace

ProgressRunner::ProgressRunner(QObject* parent) : QObject(parent) {}

void ProgressRunner::Run(ProgressStatusForm* progress,
                         const std::function<void(const core::records::ActionProgress&)>& work,
                         const QString& status) {
  busy_ = true;
  std::stop_source stop;
  std::atomic<std::size_t> done{0};
  std::atomic<std::size_t> total{0};
  QEventLoop loop;
  QMetaObject::Connection cancel;
  if (progress) {
    progress->SetCancellable(true);
    progress->setWindowModality(Qt::ApplicationModal);
    cancel = connect(progress, &ProgressStatusForm::cancelRequested, this,
                     [&stop] { stop.request_stop(); });
    if (!status.isEmpty()) {
      progress->SetStatusText(status);
      progress->SetPercent(0);
    }
    progress->show();
  }
  QTimer tick;
  tick.setInterval(kProgressTickMs);
  // -1 matches no percentage, so the first reading is shown even when it is 0.
  int shown = -1;
  connect(&tick, &QTimer::timeout, this, [&] {
    const std::size_t of = total.load();
    // Until the work reports a total there is nothing to divide by.
    if (!progress || of == 0) return;
    // Integer division rounds down: 2 of 3 gives 66.
    const int percent = static_cast<int>(done.load() * 100 / of);
    if (percent == shown) return;
    shown = percent;
    progress->SetPercent(percent);
    if (!status.isEmpty())
      progress->SetStatusText(status + QStringLiteral(" (") + QString::number(percent) +
                              QStringLiteral("%)"));
  });
  tick.start();
  const core::records::ActionProgress control{[&](std::size_t d, std::size_t t) {
                                                done = d;
                                                total = t;
                                              },
                                              stop.get_token()};
  std::thread worker([&] {
    try {
      work(control);
    } catch (...) {
      // Nothing crosses the thread: what was done is in the outcome.
    }
    // Queued, so the quit waits as an event for the loop even when the work ends before exec
    // starts.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  // The worker refers to locals of this function, so it must end before they go.
  worker.join();
  tick.stop();
  if (progress) {
    disconnect(cancel);
    progress->SetCancellable(false);
    progress->RequestClose();
    progress->hide();
    progress->setWindowModality(Qt::NonModal);
  }
  busy_ = false;
}

bool ProgressRunner::OnUiThread(std::function<void()> task, const std::stop_token& stop) {
  auto ran = std::make_shared<std::promise<void>>();
  std::future<void> future = ran->get_future();
  // After a cancel the queued call can still run later, so the task must own whatever it uses.
  QMetaObject::invokeMethod(
      this,
      [ran, task = std::move(task)] {
        task();
        ran->set_value();
      },
      Qt::QueuedConnection);
  // A dropped call (this object went away) breaks the promise; a cancel stops waiting.
  while (future.wait_for(kAnswerPoll) != std::future_status::ready)
    if (stop.stop_requested()) return false;
  try {
    future.get();
    return true;
  } catch (const std::future_error&) {
    return false;
  }
}

}  // namespace kelvane::desktop
