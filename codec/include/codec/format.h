#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvane::codec {

// The codecs, numbered as the record format codes that callers pass (the low
// 12 bits of a record code). All audio is mono at 8000 samples per second.
enum class Format : int {
  kPcm16 = 0,     // 16-bit little-endian linear
  kAlaw = 1,      // G.711 A-law with the sign bit reversed (bit 7 set = negative)
  kUlaw = 2,      // G.711 µ-law
  kOkiAdpcm = 3,  // OKI (Dialogic) ADPCM, two 4-bit codes per byte; headerless files only
  kMsAdpcm = 6,   // Microsoft ADPCM, 500 samples in a 256-byte block
  kGsm610 = 7,    // GSM 06.10 in the WAV49 framing, 320 samples in 65 bytes
};

// Flags that ride above the codec in a record code.
inline constexpr int kRecordFlagAgc = 0x2000;
inline constexpr int kRecordFlagVlog = 0x4000;

// The smallest unit a codec codes: whole blocks go in and come out.
struct BlockSize {
  std::size_t samples;
  std::size_t bytes;
};

// The codec named by the low 12 bits of `record_code`; false for an unknown one.
bool format_from_code(int record_code, Format* format);

BlockSize block_size(Format format);

}  // namespace kelvane::codec
