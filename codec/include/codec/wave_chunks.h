#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/wave_error.h"

namespace kelvane::codec {

class ByteSource;

// Format tags of the "fmt " chunk that the readers know.
enum WaveTag : std::uint16_t {
  kWaveTagPcm = 1,
  kWaveTagMsAdpcm = 2,
  kWaveTagAlaw = 6,
  kWaveTagUlaw = 7,
  kWaveTagGsm610 = 0x31,
};

// The first 16 bytes of a "fmt " chunk, as stored.
struct WaveFormat {
  std::uint16_t tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint32_t bytes_per_second = 0;
  std::uint16_t block_align = 0;
  std::uint16_t bits_per_sample = 0;
};

inline constexpr std::size_t kVlogBodyBytes = 612;

// Where a RIFF/WAVE file keeps its format and its audio.
struct WaveChunks {
  WaveFormat format;  // of the last "fmt " chunk before "data"
  std::uint64_t data_offset = 0;
  std::uint64_t data_bytes = 0;  // as much of the declared data as the source holds
  bool has_vlog = false;
  std::array<std::uint8_t, kVlogBodyBytes> vlog{};  // the "vlog" chunk's body when present
};

// Walks a RIFF/WAVE file's chunks from the start up to "data", skipping the
// ones it does not use (odd sizes are padded to a word). Chunk names are
// four-character codes and match byte for byte, as RIFF defines them: "RIFF",
// "WAVE", "fmt ", "data", "vlog"; a name in another case ("DATA", "riff") is
// not one of them, so such a chunk is skipped like any other.
// Results: kOk with `out` filled; kNotSound when the file does not start with
// "RIFF" and the form "WAVE"; kMalformed when a "fmt " chunk is shorter than
// 16 bytes or cut short, when "data" comes before any "fmt ", or when there is
// no "data"; kIo when reading a chunk head fails. Any bytes end the walk.
WaveError read_wave_chunks(ByteSource& source, WaveChunks* out);

}  // namespace kelvane::codec
