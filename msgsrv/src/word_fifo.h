#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvane::mendro {

// A fixed-capacity ring of 16-bit units. One unit always stays empty, so a
// ring of capacity N holds at most N - 1 units and equal positions mean empty.
class WordFifo {
 public:
  // Allocates `capacity` units (throws std::bad_alloc when that fails).
  explicit WordFifo(std::uint16_t capacity);

  std::size_t capacity() const { return storage_.size(); }
  std::size_t count() const;
  std::size_t free_room() const { return capacity() - count() - 1; }

  // 1 when the free room is less than data.size() (nothing written), else 0.
  int write(std::span<const std::uint16_t> data);
  // 2 when fewer than out.size() units are held (nothing taken), else 0.
  int read(std::span<std::uint16_t> out);
  void clear() { read_ = write_ = 0; }

 private:
  std::vector<std::uint16_t> storage_;
  std::size_t read_ = 0;
  std::size_t write_ = 0;
};

}  // namespace kelvane::mendro
