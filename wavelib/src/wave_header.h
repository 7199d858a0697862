#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>

namespace kelvane::dalvero {

enum WaveTag : std::uint16_t {
  kTagPcm = 1,
  kTagMsAdpcm = 2,
  kTagAlaw = 6,
  kTagUlaw = 7,
  kTagGsm610 = 0x31,
};

// The first 16 bytes of a "fmt " chunk.
struct WaveFormat {
  std::uint16_t tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint32_t bytes_per_second = 0;
  std::uint16_t block_align = 0;
  std::uint16_t bits_per_sample = 0;
};

// Where a wave file's audio lies.
struct WaveLayout {
  WaveFormat format;
  std::uint64_t data_offset = 0;
  std::uint64_t data_size = 0;  // cut to what the file holds
};

// Reads the RIFF head, the "fmt " chunk and skips every other chunk up to
// "data" (chunk names without regard to case, odd sizes padded). Empty when
// the file is not RIFF/WAVE or has no format or no "data" chunk.
std::optional<WaveLayout> read_wave_layout(std::istream& in);

}  // namespace kelvane::dalvero
