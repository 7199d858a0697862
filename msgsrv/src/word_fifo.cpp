/*
 * Moves whole blocks through a ring without locking, so callers sharing one must serialise access.
 */
#include "word_fifo.h"

namespace kelvane::mendro {

WordFifo::WordFifo(std::uint16_t capacity) : storage_(capacity) {}

std::size_t WordFifo::count() const {
  // Wrapped: capacity 8, read_ 6, write_ 2 gives 8 - 4 = 4.
  return write_ >= read_ ? write_ - read_ : capacity() - (read_ - write_);
}

int WordFifo::write(std::span<const std::uint16_t> data) {
  // Capacity 0 is tested first because free_room() would wrap to a huge value.
  if (capacity() == 0 || free_room() < data.size()) return 1;
  for (std::uint16_t unit : data) {
    storage_[write_] = unit;
    write_ = (write_ + 1) % capacity();
  }
  return 0;
}

int WordFifo::read(std::span<std::uint16_t> out) {
  if (count() < out.size()) return 2;
  for (std::uint16_t& unit : out) {
    unit = storage_[read_];
    read_ = (read_ + 1) % capacity();
  }
  return 0;
}

}  // namespace kelvane::mendro
