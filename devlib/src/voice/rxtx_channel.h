#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "base/ring_fifo.h"

namespace kelvane::tavolink {

// The voice FIFOs of one channel: the receive thread fills the record FIFO
// and the recording drains it; the play FIFO carries audio towards the line.
// Two A-law bytes travel in one word, in their arrival order (the first in
// the low byte).
struct RxtxChannel {
  static constexpr std::size_t kFifoWords = 8000;  // 2 s of voice

  // False when a FIFO cannot be allocated.
  bool create();

  std::unique_ptr<word_fifo> record_fifo;
  std::unique_ptr<word_fifo> play_fifo;
  // The channel whose voice PC listening copies into the play FIFO; -1 none.
  std::atomic<int> listen_source{-1};
};

// Voice bytes to FIFO words; an odd last byte is left out. The result is the
// number of words written.
std::size_t pack_voice(std::span<const std::uint8_t> bytes, std::span<std::uint16_t> words);
// FIFO words back to voice bytes (two per word).
void unpack_voice(std::span<const std::uint16_t> words, std::span<std::uint8_t> bytes);

}  // namespace kelvane::tavolink
