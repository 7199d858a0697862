#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "codec/wave_error.h"

namespace kelvane::codec {

// Random access to the bytes of a sound file: a file or memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Up to out.size() bytes from `offset`; fewer at the end; 0 past it.
  virtual std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// The file at `path`, read where it lies; its size is taken once, here.
// kCannotOpen when it cannot be opened, kIo when its size cannot be read.
WaveError open_file_source(const std::string& path, std::unique_ptr<ByteSource>* out);

// Reads from `bytes`, which must outlive the source.
std::unique_ptr<ByteSource> make_span_source(std::span<const std::uint8_t> bytes);

}  // namespace kelvane::codec
