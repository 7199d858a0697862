/*
 * Sets up a channel's record and play queues, and converts voice between bytes, low byte first,
 * and 16-bit words.
 */
#include "voice/rxtx_channel.h"

#include <algorithm>

namespace kelvane::tavolink {

bool RxtxChannel::create() {
  record_fifo = word_fifo::create(kFifoWords);
  play_fifo = word_fifo::create(kFifoWords);
  listen_source = -1;
  return record_fifo && play_fifo;
}

std::size_t pack_voice(std::span<const std::uint8_t> bytes, std::span<std::uint16_t> words) {
  // Whole words only, as many as both sides hold: 5 bytes give 2 words, and bytes 34 12 give
  // 0x1234.
  const std::size_t n = std::min(bytes.size() / 2, words.size());
  for (std::size_t i = 0; i < n; ++i) {
    words[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return n;
}

void unpack_voice(std::span<const std::uint16_t> words, std::span<std::uint8_t> bytes) {
  const std::size_t n = std::min(words.size(), bytes.size() / 2);
  for (std::size_t i = 0; i < n; ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
  }
}

}  // namespace kelvane::tavolink
