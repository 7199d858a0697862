#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// The three datagrams with which the device manager finds the recording boxes
// on the local network and gives them new IP settings. Plain coding over byte
// spans; no sockets.
namespace kelvane::devmgr {

inline constexpr std::uint16_t kBoxDiscoveryPort = 6000;
inline constexpr std::size_t kSearchSize = 20;
inline constexpr std::size_t kReplySize = 64;
inline constexpr std::size_t kSetAddressSize = 54;
// Longest user name and password in a set-address request, in bytes.
inline constexpr std::size_t kMaxLoginBytes = 15;

using Ipv4Bytes = std::array<std::uint8_t, 4>;  // most significant part first
using MacBytes = std::array<std::uint8_t, 6>;

// The search every box answers; `number` tells its answers from those to an
// earlier search (0..254).
std::array<std::byte, kSearchSize> encode_search(std::uint8_t number);

// A box's answer to a search.
struct SearchAnswer {
  std::uint8_t search_number = 0;
  Ipv4Bytes address{};
  Ipv4Bytes mask{};
  Ipv4Bytes gateway{};
  MacBytes mac{};
  std::string serial;    // up to 16 characters, cut at the first NUL
  std::string firmware;  // up to 6 characters, cut at the first NUL

  friend bool operator==(const SearchAnswer&, const SearchAnswer&) = default;
};

// A box's answer to a set-address request: 1 done, 2 no such user, 3 wrong
// password; other values are passed on as they came.
struct SetAddressAnswer {
  std::uint8_t result = 0;
  friend bool operator==(const SetAddressAnswer&, const SetAddressAnswer&) = default;
};
inline constexpr std::uint8_t kSetAddressDone = 1;
inline constexpr std::uint8_t kSetAddressNoSuchUser = 2;
inline constexpr std::uint8_t kSetAddressWrongPassword = 3;

using Reply = std::variant<SearchAnswer, SetAddressAnswer>;

// Empty for anything that is not a box's reply: a length other than 64 bytes,
// another magic, or an unknown kind.
std::optional<Reply> parse_reply(std::span<const std::byte> datagram);

// The box's line count: the serial's third character as one decimal digit.
std::optional<int> line_count(std::string_view serial);

struct SetAddressRequest {
  std::string user;      // cut to 15 bytes (never inside a UTF-8 character)
  std::string password;  // likewise
  Ipv4Bytes address{};
  Ipv4Bytes mask{};
  Ipv4Bytes gateway{};
  MacBytes mac{};  // the box that is to take the settings
};
std::array<std::byte, kSetAddressSize> encode_set_address(const SetAddressRequest& request);

// A dotted address typed by the user: exactly four decimal parts of 0..255.
// On failure `error` says what is wrong in words a user understands.
struct DottedAddress {
  Ipv4Bytes bytes{};
  std::string error;
  bool ok() const { return error.empty(); }
};
DottedAddress parse_dotted_address(std::string_view text);

// "a.b.c.d"; "xx-xx-xx-xx-xx-xx" in lower-case hexadecimal.
std::string address_text(const Ipv4Bytes& address);
std::string mac_text(const MacBytes& mac);

}  // namespace kelvane::devmgr
