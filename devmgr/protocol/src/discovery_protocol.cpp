/*
 * Builds the request datagrams, takes box replies apart, and converts addresses to and from text.
 * Both requests start as zeroed arrays, so short texts and unfilled bytes go out as zeros. Replies
 * pass a length and magic check before their fields are read at fixed offsets. No state is kept
 * between calls.
 */
#include "devmgr/discovery_protocol.h"

#include <algorithm>
#include <cstdio>

namespace kelvane::devmgr {
namespace {

constexpr std::string_view kSearchText = "Brevox Search";
constexpr std::array<std::uint8_t, 4> kReplyMagic{0x00, 0x11, 0x44, 0x99};
constexpr std::uint8_t kKindSearchAnswer = 1;
constexpr std::uint8_t kKindSetAddressAnswer = 2;

// Does no range check: parse_reply has already made sure of 64 bytes, and its furthest field, the
// firmware, ends at offset 45.
std::uint8_t byte_at(std::span<const std::byte> data, std::size_t offset) {
  return std::to_integer<std::uint8_t>(data[offset]);
}

template <std::size_t N>
std::array<std::uint8_t, N> bytes_at(std::span<const std::byte> data, std::size_t offset) {
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i)
    out[i] = byte_at(data, offset + i);
  return out;
}

// A fixed-size text field: up to the first NUL, or all of it when the box
// filled the field to the end.
std::string text_at(std::span<const std::byte> data, std::size_t offset, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(byte_at(data, offset + i));
    if (c == '\0') break;
    text.push_back(c);
  }
  return text;
}

// At most `limit` bytes, never ending inside a UTF-8 character.
std::string_view cut_utf8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  // text[end] is the first byte left out; a continuation byte there means the cut would split a
  // character, so the end moves back to its lead byte. With a limit of 15 and a three-byte
  // character at 13..15, the loop steps from 15 to 13 and 13 bytes are kept.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return text.substr(0, end);
}

// The caller must see to it that offset plus length stays within N; nothing is checked here.
template <std::size_t N>
void put(std::array<std::byte, N>& out, std::size_t offset, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    out[offset + i] = std::byte{bytes[i]};
}

template <std::size_t N>
void put_text(std::array<std::byte, N>& out, std::size_t offset, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    out[offset + i] = static_cast<std::byte>(static_cast<unsigned char>(text[i]));
  }
}

}  // namespace

std::array<std::byte, kSearchSize> encode_search(std::uint8_t number) {
  std::array<std::byte, kSearchSize> out{};
  put_text(out, 0, kSearchText);
  // The text takes bytes 0..12; 13..15 and 17..19 stay zero.
  out[16] = std::byte{number};
  return out;
}

std::optional<Reply> parse_reply(std::span<const std::byte> datagram) {
  if (datagram.size() != kReplySize) return std::nullopt;
  if (bytes_at<4>(datagram, 0) != kReplyMagic) return std::nullopt;
  switch (byte_at(datagram, 4)) {
    case kKindSearchAnswer: {
      SearchAnswer answer;
      answer.search_number = byte_at(datagram, 5);
      answer.address = bytes_at<4>(datagram, 6);
      answer.mask = bytes_at<4>(datagram, 10);
      answer.gateway = bytes_at<4>(datagram, 14);
      answer.mac = bytes_at<6>(datagram, 18);
      answer.serial = text_at(datagram, 24, 16);
      answer.firmware = text_at(datagram, 40, 6);
      return answer;
    }
    case kKindSetAddressAnswer:
      // The result is at offset 6, one past the place where a search answer has its number.
      return SetAddressAnswer{byte_at(datagram, 6)};
    default:
      return std::nullopt;
  }
}

std::optional<int> line_count(std::string_view serial) {
  if (serial.size() < 3 || serial[2] < '0' || serial[2] > '9') return std::nullopt;
  return serial[2] - '0';
}

std::array<std::byte, kSetAddressSize> encode_set_address(const SetAddressRequest& request) {
  std::array<std::byte, kSetAddressSize> out{};
  // Each login field is 16 bytes wide, at 0 and at 16. Cutting to 15 bytes leaves at least one
  // zero at the end of each.
  put_text(out, 0, cut_utf8(request.user, kMaxLoginBytes));
  put_text(out, 16, cut_utf8(request.password, kMaxLoginBytes));
  put(out, 32, request.address);
  put(out, 36, request.mask);
  put(out, 40, request.gateway);
  put(out, 44, request.mac);
  // A fixed sequence in bytes 50..53, which completes the 54-byte request.
  put(out, 50, std::array<std::uint8_t, 4>{1, 2, 3, 4});
  return out;
}

DottedAddress parse_dotted_address(std::string_view text) {
  DottedAddress result;
  const std::string quoted = std::string("\"").append(text).append("\"");
  std::size_t pos = 0;
  for (std::size_t part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size()) {
        result.error = quoted + " has fewer than four parts.";
        return result;
      }
      // The previous part ended either at a dot or at the end of the text, and the end was handled
      // above.
      ++pos;  // the '.'
    }
    // find() gives npos when no dot follows; min() turns that into the end of the text.
    const std::size_t end = std::min(text.find('.', pos), text.size());
    const std::string_view digits = text.substr(pos, end - pos);
    // Catches an empty text, two dots in a row and a dot with nothing after it before the fourth
    // part is complete.
    if (digits.empty()) {
      result.error = quoted + " has an empty part.";
      return result;
    }
    unsigned value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') {
        result.error = quoted + ": \"" + std::string(digits) + "\" is not a number.";
        return result;
      }
      // The cap keeps a long run of digits from overflowing and still fails the test below: 99999
      // goes 9, 99, 999, 1000, 1000. Leading zeros are harmless, so 007 gives 7.
      value = std::min(value * 10 + static_cast<unsigned>(c - '0'), 1000U);
    }
    if (value > 255) {
      result.error = quoted + ": " + std::string(digits) + " is above 255.";
      return result;
    }
    result.bytes[part] = static_cast<std::uint8_t>(value);
    pos = end;
  }
  // Anything left after the fourth part starts with a dot, so a lone trailing dot is refused too.
  if (pos != text.size()) result.error = quoted + " has more than four parts.";
  return result;
}

std::string address_text(const Ipv4Bytes& address) {
  return std::to_string(address[0]) + '.' + std::to_string(address[1]) + '.' +
         std::to_string(address[2]) + '.' + std::to_string(address[3]);
}

std::string mac_text(const MacBytes& mac) {
  // Six pairs of digits and five dashes make 17 characters, plus the terminating zero.
  char text[18];
  std::snprintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return text;
}

}  // namespace kelvane::devmgr
