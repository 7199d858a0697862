#pragma once

#include <cstddef>
#include <deque>
#include <mutex>

namespace kelvane::mendro {

// A locked FIFO of at most `slots` - 1 entries (the rings it stands for leave
// one slot empty); a full queue drops the new entry.
template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t slots) : limit_(slots - 1) {}

  bool push(const T& item) {
    std::lock_guard lock(mutex_);
    if (items_.size() >= limit_) return false;
    items_.push_back(item);
    return true;
  }

  bool pop(T* item) {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return false;
    *item = items_.front();
    items_.pop_front();
    return true;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

  void clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
  }

 private:
  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::deque<T> items_;
};

}  // namespace kelvane::mendro
