#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "records.h"

namespace kelvane::mendro {

// The 276-byte datagram of the client protocol, both ways (little-endian).
inline constexpr std::size_t kPacketSize = 276;
inline constexpr std::uint32_t kRequestMagic = 0x11112222;
inline constexpr std::uint32_t kReplyMagic = 0x12341234;

using Datagram = std::array<std::byte, kPacketSize>;

enum Command : std::uint8_t { kCmdLogin = 1, kCmdLogout = 2, kCmdHeartbeat = 3, kCmdMessage = 4 };

enum ReplyType : std::uint8_t {
  kRplLogin = 1,
  kRplLogout = 2,
  kRplStatus = 5,
  kRplHeartTimeout = 7,
  kRplMessage = 8,
  kRplAuthChanged = 9,
};

enum Result : std::int32_t { kResOk = 1, kResBadChannel = -1, kResBadCode = -2, kResBusy = -3 };

struct Request {
  std::uint8_t command = 0;
  std::int32_t channel = 0;
  std::int32_t length = 0;
  std::int32_t echo = 0;
  std::array<std::byte, kDataSize> data{};

  // The zero-terminated text at the start of data, never past its end.
  std::string_view text() const;
};

struct Reply {
  std::uint8_t type = 0;
  std::int32_t result = 0;
  std::int32_t echo = 0;
  std::array<std::byte, kDataSize> data{};
};

// Empty unless `bytes` is exactly one datagram carrying the request magic.
std::optional<Request> decode_request(std::span<const std::byte> bytes);
Datagram encode_reply(const Reply& reply);

}  // namespace kelvane::mendro
