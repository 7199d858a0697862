#include "platform/event.h"

#include <chrono>

namespace kelvane::platform {

Event::Event(Reset mode, bool initially_set) : mode_(mode), set_(initially_set) {}

void Event::set() {
  // Notified under the lock: a waiter that returns may destroy the event at
  // once, so set() must not touch it after unlocking.
  std::lock_guard lock(mutex_);
  set_ = true;
  // An auto-reset event releases one waiter; waking more would only make the
  // others find it cleared again.
  if (mode_ == Reset::kAuto) {
    cv_.notify_one();
  } else {
    cv_.notify_all();
  }
}

void Event::reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool Event::is_set() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool Event::wait(int timeout_ms) {
  std::unique_lock lock(mutex_);
  auto signalled = [this] { return set_; };
  if (timeout_ms < 0) {
    cv_.wait(lock, signalled);
  } else if (!cv_.wait_until(
                 lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms),
                 signalled)) {
    return false;
  }
  if (mode_ == Reset::kAuto) set_ = false;
  return true;
}

}  // namespace kelvane::platform
