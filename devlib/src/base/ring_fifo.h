#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace kelvane::tavolink {

// A fixed-capacity ring of units with one slot always left empty: a ring of
// capacity N holds at most N - 1 units, and equal positions mean empty.
// One writer and one reader may use it from two threads without a lock (each
// moves only its own position); clear() needs both sides quiet.
template <typename Unit>
class RingFifo {
 public:
  static constexpr std::size_t kMaxCapacity = 65535;

  // The holder form: no ring when the capacity is 0, above kMaxCapacity, or
  // the storage cannot be allocated.
  static std::unique_ptr<RingFifo> create(std::size_t capacity);

  std::size_t capacity() const { return capacity_; }
  std::size_t count() const;
  std::size_t free_room() const { return capacity_ - count() - 1; }

  // 1 when the free room is less than data.size() (nothing written), else 0.
  int write(std::span<const Unit> data);
  // 2 when fewer than out.size() units are held (nothing taken), else 0.
  int read(std::span<Unit> out);
  // As read() without taking.
  int peek(std::span<Unit> out) const;
  void clear();
  // 1 when a position lies outside the storage, else 0.
  int check() const;

 private:
  explicit RingFifo(std::size_t capacity, std::unique_ptr<Unit[]> storage);
  void copy_out(std::size_t from, std::span<Unit> out) const;

  std::size_t capacity_;
  std::unique_ptr<Unit[]> storage_;
  std::atomic<std::size_t> write_{0};
  std::atomic<std::size_t> read_{0};
};

extern template class RingFifo<std::uint16_t>;
extern template class RingFifo<std::uint8_t>;

using word_fifo = RingFifo<std::uint16_t>;
using byte_fifo = RingFifo<std::uint8_t>;

}  // namespace kelvane::tavolink
