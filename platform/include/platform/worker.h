#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/event.h"

namespace kelvane::platform {

// The libraries' worker pattern: a thread runs while its running flag is set
// and signals an exit event when it leaves; stop() clears the flag, calls the
// optional wake-up, and waits for the exit event (bounded when asked), then
// joins or, when the bound ran out, detaches with a report of false.
class Worker {
 public:
  Worker() = default;
  ~Worker();  // stops without bound
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // `body` is called with the running flag; it returns when the flag is clear.
  // `name` becomes the thread's name (at most 15 characters are kept).
  void start(std::string name, std::function<void(const std::atomic<bool>& running)> body,
             std::function<void()> wake = {});
  // True when the thread ended within `timeout_ms` (-1: no bound).
  bool stop(int timeout_ms = -1);
  bool running() const { return running_.load(); }

  // Runs `body` every `period_ms` until stopped, waking early on stop().
  void start_periodic(std::string name, int period_ms, std::function<void()> body);

 private:
  std::atomic<bool> running_{false};
  std::thread thread_;
  Event exited_{Event::Reset::kManual};
  Event stop_requested_{Event::Reset::kManual};
  std::function<void()> wake_;
};

}  // namespace kelvane::platform
