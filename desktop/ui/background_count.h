#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

namespace kelvane::desktop {

// Runs one database count on a thread of its own while the event loop goes
// on: `progressed` reports the records read about five times a second, and
// `done` runs on the object's thread when the count has ended. Destroying
// the object stops the count and joins the thread; `done` then never runs.
class BackgroundCount : public QObject {
  Q_OBJECT

 public:
  using Work = std::function<void(std::stop_token, std::atomic<std::size_t>& rows_read)>;

  explicit BackgroundCount(QObject* parent = nullptr);
  ~BackgroundCount() override;

  // False while a count runs.
  bool Start(Work work, std::function<void()> done);
  bool Running() const { return running_; }
  void Stop();

 signals:
  void progressed(std::size_t rows_read);

 private:
  std::shared_ptr<std::atomic<std::size_t>> rows_read_;
  QTimer poll_;
  bool running_ = false;
  std::jthread thread_;  // last: joined before the members above go
};

}  // namespace kelvane::desktop
