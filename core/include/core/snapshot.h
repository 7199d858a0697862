#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace kelvane::core {

// An immutable value published to reader threads: readers take the current
// version without a lock and keep it as long as they need; writers publish a
// whole new version.
template <class T>
class Snapshot {
 public:
  explicit Snapshot(T initial = T{}) : current_(std::make_shared<const T>(std::move(initial))) {}

  std::shared_ptr<const T> get() const { return current_.load(); }

  void publish(T value) {
    std::lock_guard lock(write_mutex_);
    current_.store(std::make_shared<const T>(std::move(value)));
  }

  // Copies the current version, lets `change` edit the copy and publishes it.
  // Writers are serialised so that no edit is lost.
  template <class F>
  void update(F&& change) {
    std::lock_guard lock(write_mutex_);
    T copy = *current_.load();
    std::forward<F>(change)(copy);
    current_.store(std::make_shared<const T>(std::move(copy)));
  }

 private:
  std::atomic<std::shared_ptr<const T>> current_;
  std::mutex write_mutex_;
};

}  // namespace kelvane::core
