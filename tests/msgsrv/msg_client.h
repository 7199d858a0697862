#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/net_address.h"
#include "platform/udp_socket.h"

namespace kelvane::testing {

// A message client as an outside program would write it: its own coding of
// the 276-byte datagram, so that a drift of the server's format shows.
class MsgClient {
 public:
  struct Notice {
    std::uint8_t type = 0;
    std::int32_t result = 0;
    std::int32_t echo = 0;
    std::array<std::uint8_t, 256> data{};
  };

  // Binds 127.0.0.1 on a free port.
  explicit MsgClient(platform::Endpoint server);

  void login(std::int32_t channel, std::string_view code);
  void logout(std::int32_t channel = 0);
  void heartbeat();
  void message(std::int32_t channel, std::span<const std::uint8_t> data, std::int32_t length,
               std::int32_t echo);
  // Any bytes, for malformed datagrams.
  void send_raw(std::span<const std::byte> bytes);

  // The next reply or notice within `timeout_ms`.
  std::optional<Notice> next(int timeout_ms);
  // The next one of `type` within `timeout_ms`, skipping others (status pushes).
  std::optional<Notice> next_of(std::uint8_t type, int timeout_ms);

  platform::Endpoint local() const { return socket_.local_endpoint(); }

 private:
  void send(std::uint8_t command, std::int32_t channel, std::int32_t length, std::int32_t echo,
            std::span<const std::uint8_t> data);

  platform::Endpoint server_;
  platform::UdpSocket socket_;
};

}  // namespace kelvane::testing
