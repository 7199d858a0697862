/*
 * Moves blocks of units through a circular buffer, each block whole or not at all. write() copies
 * into free slots and then moves the write position; read() copies out and then moves the read
 * position, while peek() leaves it alone. Both positions wrap at the capacity, and each side finds
 * its limit through count().
 */
#include "base/ring_fifo.h"

#include <algorithm>
#include <new>

namespace kelvane::tavolink {

template <typename Unit>
std::unique_ptr<RingFifo<Unit>> RingFifo<Unit>::create(std::size_t capacity) {
  if (capacity == 0 || capacity > kMaxCapacity) return nullptr;
  try {
    auto storage = std::make_unique<Unit[]>(capacity);
    // The constructor is private: the factory is the only way to get a ring.
    return std::unique_ptr<RingFifo>(new RingFifo(capacity, std::move(storage)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

template <typename Unit>
RingFifo<Unit>::RingFifo(std::size_t capacity, std::unique_ptr<Unit[]> storage)
    : capacity_(capacity), storage_(std::move(storage)) {}

template <typename Unit>
std::size_t RingFifo<Unit>::count() const {
  const std::size_t w = write_.load(std::memory_order_acquire);
  const std::size_t r = read_.load(std::memory_order_acquire);
  // With capacity 10, read position 8 and write position 3 this gives 10 - (8 - 3) = 5 units, in
  // slots 8, 9, 0, 1 and 2.
  return w >= r ? w - r : capacity_ - (r - w);
}

template <typename Unit>
int RingFifo<Unit>::write(std::span<const Unit> data) {
  const std::size_t n = data.size();
  if (free_room() < n) return 1;
  const std::size_t w = write_.load(std::memory_order_relaxed);
  // A block may wrap: with capacity 10 and w at 8, 5 units go as 2 at the end and 3 at the start.
  const std::size_t first = std::min(n, capacity_ - w);
  std::copy_n(data.begin(), first, storage_.get() + w);
  std::copy_n(data.begin() + first, n - first, storage_.get());
  // The release store follows the copies, so a reader that sees the new position through count()
  // also sees the units.
  write_.store((w + n) % capacity_, std::memory_order_release);
  return 0;
}

template <typename Unit>
void RingFifo<Unit>::copy_out(std::size_t from, std::span<Unit> out) const {
  const std::size_t n = out.size();
  const std::size_t first = std::min(n, capacity_ - from);
  std::copy_n(storage_.get() + from, first, out.begin());
  std::copy_n(storage_.get(), n - first, out.begin() + first);
}

template <typename Unit>
int RingFifo<Unit>::read(std::span<Unit> out) {
  if (count() < out.size()) return 2;
  const std::size_t r = read_.load(std::memory_order_relaxed);
  copy_out(r, out);
  // Moved last, since the writer may reuse these slots as soon as it sees the new position.
  read_.store((r + out.size()) % capacity_, std::memory_order_release);
  return 0;
}

template <typename Unit>
int RingFifo<Unit>::peek(std::span<Unit> out) const {
  if (count() < out.size()) return 2;
  copy_out(read_.load(std::memory_order_relaxed), out);
  return 0;
}

template <typename Unit>
void RingFifo<Unit>::clear() {
  read_.store(0);
  write_.store(0);
}

template <typename Unit>
int RingFifo<Unit>::check() const {
  return (read_.load() >= capacity_ || write_.load() >= capacity_) ? 1 : 0;
}

// The member bodies live in this source, so a further unit type needs its own line here and in the
// header.
template class RingFifo<std::uint16_t>;
template class RingFifo<std::uint8_t>;

}  // namespace kelvane::tavolink
