#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "boxsim/wire.h"
#include "platform/udp_socket.h"

namespace kelvane::boxsim {

// What the PC receives: one record (or note) of a datagram.
struct Item {
  platform::Endpoint from;
  std::optional<wire::ControlRecord> control;
  std::optional<wire::VoiceRecord> voice;
  std::optional<wire::CallNote> note;
};

// A bare socket on 127.0.0.1 that plays the PC.
class Pc {
 public:
  Pc();

  platform::Endpoint endpoint() const { return socket_.local_endpoint(); }

  void send(const wire::PcCommand& command, platform::Endpoint to);
  void send_bytes(const std::vector<std::uint8_t>& bytes, platform::Endpoint to);
  void login(platform::Endpoint box, std::string user = "velko", std::string password = "velko",
             std::int32_t heart_timeout_ms = 5000);
  void command(platform::Endpoint box, std::uint8_t code, std::uint8_t channel = 0,
               std::int32_t param1 = 0);

  // The next item within the deadline; voice is skipped unless asked for.
  std::optional<Item> next(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000),
                           bool want_voice = false);
  std::optional<wire::ControlRecord> next_control(
      std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

 private:
  platform::UdpSocket socket_;
  std::deque<Item> queue_;
};

}  // namespace kelvane::boxsim
