/*
 * Builds the bytes that precede the sound data in a wave file, little-endian and with a single
 * channel at 8000 Hz. A record code is first turned into a layout, and the layout then fixes both
 * the header's size and its contents. The size is computed apart from the bytes, and the RIFF
 * length relies on it, so a field added to the builder must be added to the size as well.
 */
#include "codec/wave_header.h"

#include <array>

namespace kelvane::codec {
namespace {

// The whole chunk: 8 bytes of tag and size, 4 and 2 bytes of leading words, and fields of 606
// bytes together.
constexpr std::size_t kVlogChunkBytes = 620;

class HeaderBuilder {
 public:
  void tag(const char (&text)[5]) { bytes_.insert(bytes_.end(), text, text + 4); }
  void u16(unsigned v) {
    bytes_.push_back(static_cast<std::uint8_t>(v & 0xFF));
    bytes_.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  // Negative values go out in two's complement: -256 becomes 0xFF00, written as 00 FF.
  void i16(int v) { u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))); }
  void u32(std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The call-information chunk: a head, a version word and six empty fields
// whose first word holds the field's own size.
void add_vlog(HeaderBuilder& b) {
  b.tag("vlog");
  b.u32(kVlogChunkBytes - 8);
  b.u32(0x40000);
  b.u16(0);
  for (const unsigned field : {16u, 16u, 254u, 128u, 128u, 64u}) {
    b.u16(field);
    b.zeros(field - 2);
  }
}

}  // namespace

bool wave_layout_for(int record_code, WaveLayout* layout) {
  Format format;
  if (!format_from_code(record_code, &format) || format == Format::kOkiAdpcm) return false;
  layout->format = format;
  layout->vlog = (record_code & kRecordFlagVlog) != 0 && format != Format::kMsAdpcm &&
                 format != Format::kGsm610;
  return true;
}

// For PCM that is 12 bytes of RIFF head, 8 + 18 of format chunk and 8 of data head, 46 in all; the
// fact chunk of the other formats adds 12.
std::size_t wave_header_size(const WaveLayout& layout) {
  const std::size_t vlog = layout.vlog ? kVlogChunkBytes : 0;
  switch (layout.format) {
    case Format::kPcm16:
      return 46 + vlog;
    case Format::kAlaw:
    case Format::kUlaw:
      return 58 + vlog;
    case Format::kMsAdpcm:
      return 90;
    case Format::kGsm610:
      return 60;
    case Format::kOkiAdpcm:
      break;
  }
  return 0;
}

std::vector<std::uint8_t> build_wave_header(const WaveLayout& layout, std::uint32_t data_bytes) {
  const BlockSize block = block_size(layout.format);
  // The division comes first, so an unfinished last block adds no samples: with blocks of 65 bytes
  // and 320 samples, 200 bytes count as 960.
  const auto samples = static_cast<std::uint32_t>(data_bytes / block.bytes * block.samples);
  const auto header = static_cast<std::uint32_t>(wave_header_size(layout));

  HeaderBuilder b;
  b.tag("RIFF");
  // The RIFF length leaves out its own tag and size field. The sum has 32 bits, so header and data
  // together must stay within that range.
  b.u32(header - 8 + data_bytes);
  b.tag("WAVE");
  b.tag("fmt ");
  switch (layout.format) {
    case Format::kPcm16:
    case Format::kAlaw:
    case Format::kUlaw: {
      const bool pcm = layout.format == Format::kPcm16;
      b.u32(18);
      b.u16(pcm ? 1 : layout.format == Format::kAlaw ? 6 : 7);
      b.u16(1);
      b.u32(8000);
      b.u32(pcm ? 16000 : 8000);
      b.u16(pcm ? 2 : 1);
      b.u16(pcm ? 16 : 8);
      b.u16(0);
      if (!pcm) {
        b.tag("fact");
        b.u32(4);
        b.u32(samples);
      }
      if (layout.vlog) add_vlog(b);
      break;
    }
    case Format::kMsAdpcm:
      b.u32(50);
      b.u16(2);
      b.u16(1);
      b.u32(8000);
      // Bytes per second: 8000 samples in blocks of 500, at 256 bytes a block.
      b.u32(4096);
      b.u16(256);
      b.u16(4);
      b.u16(32);
      b.u16(500);
      b.u16(7);
      for (const auto [c1, c2] : std::array<std::array<int, 2>, 7>{
               {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}}) {
        b.i16(c1);
        b.i16(c2);
      }
      b.tag("fact");
      b.u32(4);
      b.u32(samples);
      break;
    case Format::kGsm610:
      b.u32(20);
      b.u16(0x31);
      b.u16(1);
      b.u32(8000);
      b.u32(1625);
      b.u16(65);
      b.u16(0);
      b.u16(2);
      b.u16(320);
      b.tag("fact");
      b.u32(4);
      b.u32(samples);
      break;
    case Format::kOkiAdpcm:
      return {};
  }
  b.tag("data");
  b.u32(data_bytes);
  return b.take();
}

}  // namespace kelvane::codec
