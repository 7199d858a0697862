#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvane::mendro {

inline constexpr int kMaxChannels = 200;
inline constexpr std::size_t kDataSize = 256;

enum EventType : std::int32_t {
  kEvNone = -1,
  kEvLogin = 1,
  kEvLogout = 2,
  kEvMessage = 3,
  kEvTcpConnected = 11,
  kEvTcpDisconnected = 12,
  kEvTcpData = 13,
};

// What the host polls; mirrors msgsrv_event.
struct Event {
  std::int32_t type = kEvNone;
  std::int32_t channel = 0;
  std::int32_t arg1 = 0;
  std::int32_t arg2 = 0;
  friend bool operator==(const Event&, const Event&) = default;
};

// One client message or TCP chunk; mirrors msgsrv_message.
struct Message {
  std::int32_t channel = 0;
  std::array<std::byte, kDataSize> data{};
  std::int32_t length = 0;
};

}  // namespace kelvane::mendro
