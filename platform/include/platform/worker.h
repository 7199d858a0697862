#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/event.h"

namespace kelvane::platform {

// The libraries' worker pattern: a thread runs while its running flag is set
// and signals an exit event when it leaves; stop() clears the flag, calls the
// optional wake-up, and waits for the exit event (bounded when asked), then
// joins or, when the bound ran out, detaches with a report of false.
//
// A detached thread keeps its own share of the flag and the events, so the
// Worker may be restarted or destroyed at once; whatever the body itself uses
// must then outlive the body (the caller keeps or leaks it).
class Worker {
 public:
  Worker() = default;
  ~Worker();  // stops without bound
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // `body` is called with the running flag; it returns when the flag is clear.
  // `name` becomes the thread's name (at most 15 characters are kept). A
  // worker that still runs is stopped (without bound) first. An exception
  // that leaves `body` ends the thread quietly.
  void start(std::string name, std::function<void(const std::atomic<bool>& running)> body,
             std::function<void()> wake = {});
  // True when the thread ended within `timeout_ms` (-1: no bound) or none ran.
  // Called from the worker's own thread it only clears the flag and detaches.
  bool stop(int timeout_ms = -1);
  bool running() const { return state_ != nullptr && state_->running.load(); }

  // Runs `body` at once and then every `period_ms` until stopped; stop()
  // ends the wait between runs at once.
  void start_periodic(std::string name, int period_ms, std::function<void()> body);

 private:
  struct State {
    std::atomic<bool> running{true};
    Event exited{Event::Reset::kManual};
    Event stop_requested{Event::Reset::kManual};
  };
  void launch(std::string name, std::function<void(State&)> run, std::function<void()> wake);

  std::shared_ptr<State> state_;
  std::thread thread_;
  std::function<void()> wake_;
};

}  // namespace kelvane::platform
