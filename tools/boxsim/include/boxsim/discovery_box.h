#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/net_address.h"
#include "platform/udp_socket.h"
#include "platform/worker.h"

namespace kelvane::boxsim {

// The box's IP settings as its discovery answer reports them.
struct DiscoverySettings {
  std::array<std::uint8_t, 4> address{192, 168, 1, 100};
  std::array<std::uint8_t, 4> mask{255, 255, 255, 0};
  std::array<std::uint8_t, 4> gateway{192, 168, 1, 1};
  friend bool operator==(const DiscoverySettings&, const DiscoverySettings&) = default;
};

struct DiscoveryBoxConfig {
  // Where the box listens; a real box listens on every address, port 6000.
  std::string listen_address = "127.0.0.1";
  std::uint16_t port = 0;  // 0: a free port
  DiscoverySettings settings;
  std::array<std::uint8_t, 6> mac{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  // Its third character is the line count.
  std::string serial = "BX8A000000000001";
  std::string firmware = "V2.1.0";
  std::string user = "velko";
  std::string password = "velko";
};

// A box as the device manager sees it: answers the search with its settings,
// and a set-address request for its MAC with a result (taking the new
// settings when user and password match). Answers go to the sender.
class DiscoveryBox {
 public:
  explicit DiscoveryBox(DiscoveryBoxConfig config);
  ~DiscoveryBox();
  DiscoveryBox(const DiscoveryBox&) = delete;
  DiscoveryBox& operator=(const DiscoveryBox&) = delete;

  std::error_code start();
  void stop();
  platform::Endpoint endpoint() const { return socket_.local_endpoint(); }

  DiscoverySettings settings() const;
  std::size_t searches_answered() const;
  // Every 54-byte set-address request received, whole, in order (also those
  // for another MAC, which the box leaves unanswered).
  std::vector<std::vector<std::uint8_t>> set_address_requests() const;
  bool wait_for_set_address_requests(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  void receive_loop(const std::atomic<bool>& running);
  void answer_search(std::uint8_t number, platform::Endpoint to);
  void answer_set_address(const std::vector<std::uint8_t>& request, platform::Endpoint to);

  const DiscoveryBoxConfig config_;
  platform::UdpSocket socket_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  DiscoverySettings settings_;
  std::size_t searches_answered_ = 0;
  std::vector<std::vector<std::uint8_t>> set_address_requests_;
  platform::Worker receiver_;
};

}  // namespace kelvane::boxsim
