#pragma once

#include <cstdint>

namespace kelvane::codec {

// G.711 by table look-up. Our A-law reverses the standard sign bit: the boxes
// send it that way and the same bytes go into files and play packets, so a
// standard decoder hears every sample negated.
std::uint8_t alaw_encode(std::int16_t sample);
std::int16_t alaw_decode(std::uint8_t code);
std::uint8_t ulaw_encode(std::int16_t sample);
std::int16_t ulaw_decode(std::uint8_t code);

}  // namespace kelvane::codec
