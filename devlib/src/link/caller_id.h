#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "base/text_cut.h"
#include "platform/clock.h"

namespace kelvane::tavolink {

// A text of at most N - 1 bytes kept in place (no allocation on the receive
// path).
template <std::size_t N>
class FixedText {
 public:
  static constexpr std::size_t kMax = N - 1;
  std::string_view view() const { return {buf_.data(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  // Keeps at most kMax bytes of `text`, never half a character.
  void assign(std::string_view text) {
    const std::string_view kept = cut_bytes(text, kMax);
    size_ = kept.copy(buf_.data(), kMax);
  }
  bool push_back(char c) {
    if (size_ >= kMax) return false;
    buf_[size_++] = c;
    return true;
  }

 private:
  std::array<char, N> buf_{};
  std::size_t size_ = 0;
};

// Caller-ID states of a channel.
enum CidState : int { kCidStateFsk = 1, kCidStateDtmf = 2 };

// The caller-ID work area of one channel.
struct CidWork {
  static constexpr std::size_t kCollectMax = 1023;

  std::array<std::uint8_t, 1024> collected{};
  std::size_t collected_count = 0;
  FixedText<128> dtmf_verify;
  int ring_count = 0;
  FixedText<64> caller;
  FixedText<64> dtmf_digits;
  platform::Tick last_digit = 0;
  int state = kCidStateFsk;
  int count = 0;  // caller IDs raised in this call
  FixedText<64> caller2;
  FixedText<25> callee;  // at most 24 characters

  // Empties every text and the collection; ring count 0, state 1, count 0.
  void reset(platform::Tick now);
};

// One channel's work area with the lock that the receive thread, the
// supervisor and the host's exports take around it.
struct ChannelCid {
  mutable std::mutex lock;
  CidWork work;
};

// Results of the parsers: 0 a number was found; -1 no number (yet); -2 the
// FSK checksum failed.
enum CidParse : int { kCidFound = 0, kCidNone = -1, kCidBadChecksum = -2 };

// -1 when fewer than length + 3 bytes are held; 0 when the message sums to
// exactly 256 or 128 with its checksum; 1 when it does not.
int fsk_cid_checksum(std::span<const std::uint8_t> bytes);

// Gathers FSK (single or multiple data message) bytes into the collection
// and, once a whole message checks out, sets the caller number.
int parse_fsk_cid(CidWork& work, std::span<const std::uint8_t> bytes);
// The same for the Japanese format (no checksum).
int parse_jp_cid(CidWork& work, std::span<const std::uint8_t> bytes);

// DTMF caller-ID digits: longer than 3 characters and starting "000" lose
// every leading zero; anything else stays.
std::string_view strip_leading_zeros(std::string_view digits);

}  // namespace kelvane::tavolink
