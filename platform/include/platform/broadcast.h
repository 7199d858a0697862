#pragma once

#include <cstddef>
#include <span>
#include <system_error>
#include <vector>

#include "platform/net_address.h"

namespace kelvane::platform {

class UdpSocket;

// An IPv4 interface that is up and can broadcast (loopback left out).
struct BroadcastInterface {
  unsigned index = 0;         // the kernel's interface index
  std::uint32_t address = 0;  // its first IPv4 address, host order
};

// One entry per interface, in interface order (getifaddrs).
std::vector<BroadcastInterface> broadcast_interfaces();

// Sends one datagram out of the given interface with `from` as its source
// address (IP_PKTINFO). Linux sends 255.255.255.255 only out of the default
// route's interface otherwise; this reaches every network the PC is on. The
// socket must have been opened with broadcast allowed.
std::error_code send_on_interface(UdpSocket& socket, std::span<const std::byte> data, Endpoint to,
                                  const BroadcastInterface& via);

}  // namespace kelvane::platform
