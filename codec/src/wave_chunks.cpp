/*
 * Walks the chunk list of a RIFF/WAVE source and reports where the sound data lies, along with its
 * format and an optional vlog body. The walk ends at the first data chunk, which has to come after
 * the format chunk. Findings gather in a local struct, so the caller's one is written only on
 * success.
 */
#include "codec/wave_chunks.h"

#include <algorithm>
#include <cstring>

#include "codec/byte_source.h"

namespace kelvane::codec {
namespace {

std::uint16_t le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t le32(const std::uint8_t* p) {
  return le16(p) | (std::uint32_t{le16(p + 2)} << 16);
}

bool named(const std::uint8_t* p, const char (&name)[5]) {
  return std::memcmp(p, name, 4) == 0;
}

}  // namespace

WaveError read_wave_chunks(ByteSource& source, WaveChunks* out) {
  std::uint8_t head[12];
  if (source.read_at(0, head) != sizeof head || !named(head, "RIFF") || !named(head + 8, "WAVE")) {
    return WaveError::kNotSound;
  }
  WaveChunks chunks;
  bool have_format = false;
  std::uint64_t offset = sizeof head;
  // Every pass moves at least 8 bytes on, so any input ends the walk.
  while (offset + 8 <= source.size()) {
    std::uint8_t chunk[8];
    if (source.read_at(offset, chunk) != sizeof chunk) return WaveError::kIo;
    const std::uint32_t size = le32(chunk + 4);
    const std::uint64_t body = offset + 8;
    if (named(chunk, "fmt ")) {
      std::uint8_t f[16];
      if (size < sizeof f || source.read_at(body, f) != sizeof f) return WaveError::kMalformed;
      chunks.format = {le16(f), le16(f + 2), le32(f + 4), le32(f + 8), le16(f + 12), le16(f + 14)};
      have_format = true;
    } else if (named(chunk, "vlog") && size == kVlogBodyBytes) {
      if (source.read_at(body, chunks.vlog) != kVlogBodyBytes) return WaveError::kMalformed;
      chunks.has_vlog = true;
    } else if (named(chunk, "data")) {
      if (!have_format) return WaveError::kMalformed;
      chunks.data_offset = body;
      // A size field that promises more than the source holds is cut to what is there: 1000
      // announced with 600 bytes left gives 600.
      chunks.data_bytes = std::min<std::uint64_t>(size, source.size() - body);
      *out = chunks;
      return WaveError::kOk;
    }
    // An odd body is followed by a pad byte that its size leaves out: size 5 at offset 12 leads to
    // 20 + 5 + 1 = 26.
    offset = body + size + (size & 1);
  }
  return WaveError::kMalformed;
}

}  // namespace kelvane::codec
