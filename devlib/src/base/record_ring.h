#pragma once

#include <array>
#include <cstddef>
#include <mutex>

namespace kelvane::tavolink {

// A ring of N records with one slot always left empty (N - 1 usable), for
// records that one library thread hands to the host.
template <typename T, std::size_t N>
class RecordRing {
 public:
  // False (and nothing kept) when the ring is full.
  bool push(const T& record) {
    std::lock_guard guard(lock_);
    const std::size_t next = (write_ + 1) % N;
    if (next == read_) return false;
    slots_[write_] = record;
    write_ = next;
    return true;
  }
  // False when the ring is empty.
  bool pop(T& out) {
    std::lock_guard guard(lock_);
    if (read_ == write_) return false;
    out = slots_[read_];
    read_ = (read_ + 1) % N;
    return true;
  }
  void clear() {
    std::lock_guard guard(lock_);
    read_ = write_ = 0;
  }

 private:
  std::mutex lock_;
  std::array<T, N> slots_{};
  std::size_t read_ = 0;
  std::size_t write_ = 0;
};

}  // namespace kelvane::tavolink
