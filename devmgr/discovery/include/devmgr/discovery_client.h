#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <system_error>
#include <vector>

#include "devmgr/discovery_protocol.h"
#include "platform/net_address.h"
#include "platform/udp_socket.h"
#include "platform/worker.h"

namespace kelvane::devmgr {

struct DiscoveryOptions {
  // Where the answers come in: the first port of the range that binds.
  std::uint32_t local_address = 0;  // 0: every address
  std::uint16_t first_port = 3101;
  std::uint16_t last_port = 3300;
  // Where requests go. Empty: 255.255.255.255:6000 out of every IPv4
  // interface that is up.
  std::vector<platform::Endpoint> targets;
};

// One box's answer to the current search.
struct FoundBox {
  std::uint8_t search_number = 0;
  SearchAnswer answer;
  std::chrono::milliseconds latency{0};  // from sending the search to the answer
};

struct DiscoveryCallbacks {
  // Both are called on the receive thread.
  std::function<void(const FoundBox&)> found;
  std::function<void(std::uint8_t result)> set_address_result;
};

// The device manager's one UDP socket and its receive thread.
class DiscoveryClient {
 public:
  DiscoveryClient(DiscoveryOptions options, DiscoveryCallbacks callbacks);
  ~DiscoveryClient();
  DiscoveryClient(const DiscoveryClient&) = delete;
  DiscoveryClient& operator=(const DiscoveryClient&) = delete;

  // Binds the first free port of the range and starts receiving; returns the
  // port, or 0 when none of them could be bound.
  std::uint16_t start();
  void stop();
  std::uint16_t port() const { return port_; }

  struct SearchSent {
    std::uint8_t number = 0;
    std::error_code error;  // set when the search went nowhere
  };
  // Sends a search with a new number; answers to earlier searches are
  // dropped from now on.
  SearchSent search();
  std::error_code set_address(const SetAddressRequest& request);

 private:
  std::error_code send(std::span<const std::byte> datagram);
  void receive_loop(const std::atomic<bool>& running);

  using Clock = std::chrono::steady_clock;

  const DiscoveryOptions options_;
  const DiscoveryCallbacks callbacks_;
  platform::UdpSocket socket_;
  std::uint16_t port_ = 0;
  std::mt19937 random_;
  // The current search; the receive thread reads it.
  std::mutex search_mutex_;
  std::optional<std::uint8_t> search_number_;
  Clock::time_point search_sent_;
  platform::Worker receiver_;
};

}  // namespace kelvane::devmgr
