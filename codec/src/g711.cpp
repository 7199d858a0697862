/*
 * Converts between 16-bit samples and G.711 bytes. The formulas run once for every possible input
 * to fill the tables, and the four public functions then just index them, so a change to a formula
 * reaches callers through the tables.
 */
#include "codec/g711.h"

#include <array>
#include <bit>
#include <cstdlib>

namespace kelvane::codec {
namespace {

// Undoes the 0x55 mask, then rebuilds the middle of the step from segment s and mantissa m. 0x76
// unmasks to 0x23, so s = 2, m = 3 and the result is (39 << 1) * 8 = 624.
std::int16_t alaw_decode_formula(std::uint8_t c) {
  const int x = c ^ 0x55;
  const int s = (x >> 4) & 7;
  const int m = x & 15;
  const int magnitude = s == 0 ? (2 * m + 1) * 8 : ((2 * m + 33) << (s - 1)) * 8;
  return static_cast<std::int16_t>((c & 0x80) ? -magnitude : magnitude);
}

std::uint8_t alaw_encode_formula(int v) {
  int w = v >> 3;
  int sign = 0;
  if (v < 0) {
    sign = 0x80;
    w = -w;
  }
  // Needed for samples from -32768 to -32761, where w is 4096: the segment would come out as 8 and
  // spill into the sign bit.
  if (w > 4095) return static_cast<std::uint8_t>((sign + 0x7F) ^ 0x55);
  if (w < 32) return static_cast<std::uint8_t>((sign + (w >> 1)) ^ 0x55);
  const int s = std::bit_width(static_cast<unsigned>(w)) - 5;
  return static_cast<std::uint8_t>((sign + s * 16 + ((w >> s) & 15)) ^ 0x55);
}

std::int16_t ulaw_decode_formula(std::uint8_t c) {
  const int x = static_cast<std::uint8_t>(~c);
  const int magnitude = ((2 * (x & 15) + 33) << ((x >> 4) & 7)) * 4 - 132;
  return static_cast<std::int16_t>((x & 0x80) ? -magnitude : magnitude);
}

std::uint8_t ulaw_encode_formula(int v) {
  int w = v >> 2;
  int sign = 0;
  if (w < 0) {
    sign = 0x80;
    w = -w;
  }
  // The bias keeps the value at 33 or more, so the segment is never negative. For 1000, w = 250
  // and biased = 283 give segment 3, mantissa 1 and byte 0xCE, which decodes to 988.
  const int biased = w + 33;
  if (biased > 8191) return sign ? 0x00 : 0x80;
  const int segment = std::bit_width(static_cast<unsigned>(biased)) - 6;
  const int mantissa = (biased >> (segment + 1)) & 15;
  return static_cast<std::uint8_t>(~(sign | (segment << 4) | mantissa));
}

// Built once, on first use, so that per-sample work is one look-up.
struct Tables {
  std::array<std::int16_t, 256> alaw_decode;
  std::array<std::int16_t, 256> ulaw_decode;
  std::array<std::uint8_t, 65536> alaw_encode;
  std::array<std::uint8_t, 65536> ulaw_encode;

  Tables() {
    for (int c = 0; c < 256; ++c) {
      alaw_decode[c] = alaw_decode_formula(static_cast<std::uint8_t>(c));
      ulaw_decode[c] = ulaw_decode_formula(static_cast<std::uint8_t>(c));
    }
    for (int v = -32768; v < 32768; ++v) {
      alaw_encode[v + 32768] = alaw_encode_formula(v);
      ulaw_encode[v + 32768] = ulaw_encode_formula(v);
    }
  }
};

// The language makes this initialisation happen once, even when several threads call first.
const Tables& tables() {
  static const Tables instance;
  return instance;
}

}  // namespace

std::uint8_t alaw_encode(std::int16_t sample) {
  return tables().alaw_encode[sample + 32768];
}
std::int16_t alaw_decode(std::uint8_t code) {
  return tables().alaw_decode[code];
}
std::uint8_t ulaw_encode(std::int16_t sample) {
  return tables().ulaw_encode[sample + 32768];
}
std::int16_t ulaw_decode(std::uint8_t code) {
  return tables().ulaw_decode[code];
}

}  // namespace kelvane::codec
