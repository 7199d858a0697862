/*
 * Finds the caller's number in raw caller-ID bytes, in the FSK and the Japanese format. The
 * parsers append to the channel's collection and examine it from its start on each call, so a
 * message may arrive in pieces. A complete message stays collected until reset() empties the work
 * area for the next call. No lock is taken here: the caller holds the one that belongs to the work
 * area.
 */
#include "link/caller_id.h"

#include <algorithm>

namespace kelvane::tavolink {
namespace {

constexpr std::uint8_t kFskSingle = 0x04;
constexpr std::uint8_t kFskMultiple = 0x80;
constexpr std::uint8_t kFskCallingNumber = 0x02;
constexpr std::size_t kFskDateTimeBytes = 8;

constexpr std::uint8_t kJpStart = 0x90;
constexpr std::uint8_t kJpDle = 0x10;
constexpr std::uint8_t kJpNumber = 0x02;

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Bytes beyond kCollectMax are dropped, which keeps the count below the array's 1024.
void collect(CidWork& work, std::uint8_t byte) {
  if (work.collected_count < CidWork::kCollectMax) work.collected[work.collected_count++] = byte;
}

}  // namespace

void CidWork::reset(platform::Tick now) {
  collected_count = 0;
  dtmf_verify.clear();
  caller.clear();
  dtmf_digits.clear();
  // The pause after the last digit is measured from the reset until a digit comes.
  last_digit = now;
  caller2.clear();
  callee.clear();
  ring_count = 0;
  state = kCidStateFsk;
  count = 0;
}

// The layout is type, length, body, checksum. For 04 02 31 32 (hex) the sum is 105, so a checksum
// byte of 151 (total 256) or 23 (total 128) is accepted.
int fsk_cid_checksum(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2) return -1;
  const std::size_t length = bytes[1];
  if (bytes.size() < length + 3) return -1;
  unsigned sum = 0;
  for (std::size_t i = 0; i < length + 2; ++i)
    sum += bytes[i];
  const unsigned total = (sum % 256) + bytes[length + 2];
  return total == 256 || total == 128 ? 0 : 1;
}

int parse_fsk_cid(CidWork& work, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return kCidNone;
  for (const std::uint8_t b : bytes) {
    // Bytes before the message type are line noise.
    if (work.collected_count == 0 && b != kFskSingle && b != kFskMultiple) continue;
    collect(work, b);
  }
  if (work.collected_count == 0) return kCidNone;
  const std::span<const std::uint8_t> message(work.collected.data(), work.collected_count);
  if (fsk_cid_checksum(message) != 0) return kCidBadChecksum;

  const std::size_t length = message[1];
  if (message[0] == kFskSingle) {
    // Date and time fill the first 8 bytes of the body; a length of 18 leaves a number of 10.
    if (length <= kFskDateTimeBytes) return kCidNone;
    work.caller.assign(as_text(message.subspan(2 + kFskDateTimeBytes, length - kFskDateTimeBytes)));
    return kCidFound;
  }
  if (message[0] == kFskMultiple) {
    const std::size_t end = 2 + length;
    std::size_t at = 2;
    while (at + 2 <= end) {
      const std::uint8_t type = message[at];
      // A parameter claiming more than the message holds is cut at its end: with end 14 and a
      // parameter at 2, a size of 20 becomes 10.
      const std::size_t size = std::min<std::size_t>(message[at + 1], end - (at + 2));
      if (type == kFskCallingNumber) {
        work.caller.assign(as_text(message.subspan(at + 2, size)));
        return kCidFound;
      }
      at += 2 + size;
    }
  }
  return kCidNone;
}

int parse_jp_cid(CidWork& work, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return kCidNone;
  for (const std::uint8_t b : bytes) {
    // The first three bytes must match the header, parity bit aside for the second and third; a
    // mismatch there empties the collection and the search starts over.
    switch (work.collected_count) {
      case 0:
        if (b == kJpStart) collect(work, b);
        break;
      case 1:
        if ((b & 0x7f) == 0x01) {
          collect(work, b);
        } else {
          work.collected_count = 0;
        }
        break;
      case 2:
        if ((b & 0x7f) == 0x07) {
          collect(work, b);
        } else {
          work.collected_count = 0;
        }
        break;
      default:
        collect(work, b);
        break;
    }
  }
  if (work.collected_count < 7 || work.collected[0] != kJpStart) return kCidNone;
  const std::size_t length = work.collected[6] & 0x7f;
  // A length of 12 needs 20 bytes collected before the message is examined.
  if (length <= 1 || work.collected_count < length + 8) return kCidNone;

  // Parity bits off.
  std::array<std::uint8_t, 1024> m{};
  for (std::size_t i = 0; i < work.collected_count; ++i)
    m[i] = work.collected[i] & 0x7f;
  static constexpr std::uint8_t kHeader[] = {0x01, 0x07, 0x10, 0x02, 0x40};
  if (!std::equal(std::begin(kHeader), std::end(kHeader), m.begin() + 1)) return kCidNone;

  // A doubled DLE moves the parameter on by one.
  const std::size_t at = (m[6] == kJpDle && m[7] == kJpDle) ? 8 : 7;
  if (at + 2 > work.collected_count || m[at] != kJpNumber) return kCidNone;
  // The number cannot run past what was collected, whatever size the parameter states.
  const std::size_t size = std::min<std::size_t>(m[at + 1], work.collected_count - (at + 2));
  work.caller.assign(as_text(std::span<const std::uint8_t>(m.data() + at + 2, size)));
  return kCidFound;
}

// "0001234" becomes "1234" and "0000" becomes empty, while "000" and "0012" stay. The result is a
// view into the argument's characters.
std::string_view strip_leading_zeros(std::string_view digits) {
  if (digits.size() <= 3 || !digits.starts_with("000")) return digits;
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
}

}  // namespace kelvane::tavolink
