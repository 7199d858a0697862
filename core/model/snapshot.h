#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace kelvane::core {

// An immutable value published to reader threads: readers take the current
// version and keep it as long as they need (a page is built from one
// version); writers publish a whole new version. The pointer itself is
// swapped under a mutex held only for the copy of the pointer: libstdc++'s
// std::atomic<std::shared_ptr> does the same job, but ThreadSanitizer
// cannot see its internal lock and reports false races.
template <class T>
class Snapshot {
 public:
  explicit Snapshot(T initial = T{}) : current_(std::make_shared<const T>(std::move(initial))) {}

  std::shared_ptr<const T> get() const {
    std::lock_guard lock(pointer_mutex_);
    return current_;
  }

  void publish(T value) {
    std::lock_guard lock(write_mutex_);
    Swap(std::make_shared<const T>(std::move(value)));
  }

  // Copies the current version, lets `change` edit the copy and publishes it.
  // Writers are serialised so that no edit is lost.
  template <class F>
  void update(F&& change) {
    std::lock_guard lock(write_mutex_);
    T copy = *get();
    std::forward<F>(change)(copy);
    Swap(std::make_shared<const T>(std::move(copy)));
  }

 private:
  void Swap(std::shared_ptr<const T> next) {
    {
      std::lock_guard lock(pointer_mutex_);
      current_.swap(next);
    }
    // `next` now holds the old version; it is released outside the lock.
  }

  mutable std::mutex pointer_mutex_;
  std::shared_ptr<const T> current_;
  std::mutex write_mutex_;
};

}  // namespace kelvane::core
