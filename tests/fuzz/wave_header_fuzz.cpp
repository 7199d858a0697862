// Wave files through the chunk walker that every wave reader uses.
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/byte_source.h"
#include "codec/wave_chunks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kelvane::codec::WaveError;
  auto source = kelvane::codec::make_span_source(std::span(data, size));
  kelvane::codec::WaveChunks chunks;
  if (kelvane::codec::read_wave_chunks(*source, &chunks) == WaveError::kOk) {
    if (chunks.data_offset + chunks.data_bytes > size) __builtin_trap();
  }
  return 0;
}
