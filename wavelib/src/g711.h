#pragma once

#include <cstdint>

namespace kelvane::dalvero {

// The system's A-law: ITU-T G.711 A-law with the sign bit reversed (bit 7
// set marks a negative sample), as the recording boxes send it.
std::int16_t alaw_decode(std::uint8_t code);
std::uint8_t alaw_encode(std::int16_t sample);

// ITU-T G.711 mu-law.
std::int16_t ulaw_decode(std::uint8_t code);

}  // namespace kelvane::dalvero
