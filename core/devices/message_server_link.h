#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::core {

// Event types of the message server (the library's own codes).
inline constexpr int kMsgEvClientLogin = 1;
inline constexpr int kMsgEvClientLogout = 2;
inline constexpr int kMsgEvClientMessage = 3;
inline constexpr int kMsgEvTcpConnected = 11;
inline constexpr int kMsgEvTcpDisconnected = 12;
inline constexpr int kMsgEvTcpData = 13;

struct MsgServerEvent {
  std::int32_t type = 0;
  std::int32_t channel = 0;
  std::int32_t arg1 = 0;
  std::int32_t arg2 = 0;
};

// One client message or one TCP receive.
struct MsgServerMessage {
  static constexpr std::size_t kDataSize = 256;
  std::int32_t channel = 0;
  std::array<std::uint8_t, kDataSize> data{};
  std::int32_t length = 0;
};

struct MsgClientAddress {
  std::string ip;
  int port = 0;
};

// The calls that remote recording control makes into the message server.
class MessageServerLink {
 public:
  virtual ~MessageServerLink() = default;
  // The oldest queued event or message; empty when none.
  virtual std::optional<MsgServerEvent> NextEvent() = 0;
  virtual std::optional<MsgServerMessage> NextMessage() = 0;
  // The address of the client logged into `channel`; empty when it cannot be read.
  virtual std::optional<MsgClientAddress> ClientAddress(int channel) = 0;
  // Sends to the TCP peer; the library's result (0 sent).
  virtual int SendTcp(std::string_view data) = 0;
  // Stops and starts the TCP listener again, which ends the current peer's
  // connection; the library's result of the start (0 listening).
  virtual int RestartTcpServer(const std::string& address, int port) = 0;
};

}  // namespace kelvane::core
