#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/format.h"

namespace kelvane::codec {

// The wave layouts we write. Codes 0-2 may carry the 620-byte "vlog"
// call-information chunk; Microsoft ADPCM and GSM never do.
struct WaveLayout {
  Format format = Format::kPcm16;
  bool vlog = false;
};

// The layout for a record code (codec plus flags); false for codes a wave
// file cannot hold (OKI ADPCM, unknown codecs).
bool wave_layout_for(int record_code, WaveLayout* layout);

// 46 (PCM16), 58 (G.711), 90 (Microsoft ADPCM) or 60 (GSM) bytes, plus 620
// with the "vlog" chunk.
std::size_t wave_header_size(const WaveLayout& layout);

// The header for `data_bytes` bytes of audio, which must be whole blocks of the
// codec: RIFF size = header size - 8 + data bytes; the fact count is the
// samples in those blocks.
std::vector<std::uint8_t> build_wave_header(const WaveLayout& layout, std::uint32_t data_bytes);

}  // namespace kelvane::codec
