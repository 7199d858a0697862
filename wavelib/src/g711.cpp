/*
 * Converts between 16-bit linear samples and one-byte A-law or mu-law codes. Decoding looks codes
 * up in 256-entry tables, each filled once from its slow formula, while encoding is computed per
 * sample. Both A-law directions flip bits with 0x55 and keep the sign in bit 7, so they must
 * change together.
 */
#include "g711.h"

#include <array>
#include <bit>

namespace kelvane::dalvero {

namespace {

std::int16_t alaw_decode_slow(std::uint8_t c) {
  const int x = c ^ 0x55;
  const int s = (x >> 4) & 7;
  const int m = x & 15;
  const int magnitude = s == 0 ? (2 * m + 1) * 8 : ((2 * m + 33) << (s - 1)) * 8;
  return static_cast<std::int16_t>((c & 0x80) ? -magnitude : magnitude);
}

std::int16_t ulaw_decode_slow(std::uint8_t c) {
  const int x = static_cast<std::uint8_t>(~c);
  const int magnitude = ((2 * (x & 15) + 33) << ((x >> 4) & 7)) * 4 - 132;
  return static_cast<std::int16_t>((x & 0x80) ? -magnitude : magnitude);
}

template <std::int16_t (*Decode)(std::uint8_t)>
const std::array<std::int16_t, 256>& table() {
  static const std::array<std::int16_t, 256> t = [] {
    std::array<std::int16_t, 256> a{};
    for (int c = 0; c < 256; ++c)
      a[c] = Decode(static_cast<std::uint8_t>(c));
    return a;
  }();
  return t;
}

}  // namespace

std::int16_t alaw_decode(std::uint8_t code) {
  return table<alaw_decode_slow>()[code];
}

std::int16_t ulaw_decode(std::uint8_t code) {
  return table<ulaw_decode_slow>()[code];
}

std::uint8_t alaw_encode(std::int16_t sample) {
  int w = sample >> 3;
  int sign = 0;
  if (sample < 0) {
    sign = 0x80;
    w = -w;
  }
  int code;
  // Samples from -32768 to -32761 give w 4096, for which the formula below would yield s 8 and
  // spill into the sign bit.
  if (w > 4095) {
    code = sign + 0x7F;
  } else if (w < 32) {
    code = sign + (w >> 1);
  } else {
    // Sample 1000 gives w 125 and s 2, so 2 * 16 + 15 = 47 and, after the XOR, 0x7A, which
    // alaw_decode turns into 1008.
    const int s = std::bit_width(static_cast<unsigned>(w)) - 5;
    code = sign + s * 16 + ((w >> s) & 15);
  }
  return static_cast<std::uint8_t>(code ^ 0x55);
}

}  // namespace kelvane::dalvero
