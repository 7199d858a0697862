#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::platform {

// An IPv4 address and port, host byte order inside.
struct Endpoint {
  std::uint32_t address = 0;  // host order; 0x7f000001 is 127.0.0.1
  std::uint16_t port = 0;

  friend bool operator==(const Endpoint&, const Endpoint&) = default;

  // Dotted text "a.b.c.d" (no port).
  std::string address_text() const;
  sockaddr_in to_sockaddr() const;
  static Endpoint from_sockaddr(const sockaddr_in& sa);
};

// "a.b.c.d" only (no host names); empty optional otherwise.
std::optional<std::uint32_t> parse_ipv4(std::string_view text);
// A dotted address, or a host name resolved to its first IPv4 address (may block).
std::optional<std::uint32_t> resolve_ipv4(std::string_view host);
bool is_loopback(std::uint32_t address);  // all of 127/8

// IPv4 addresses of the interfaces that are up, loopback left out, in
// interface order (getifaddrs).
std::vector<std::uint32_t> usable_ipv4_addresses();
// The PC's usable address: `configured` as it stands when not empty (loopback
// included), else the first of usable_ipv4_addresses(); empty optional when
// there is none.
std::optional<std::uint32_t> usable_address(std::string_view configured);

}  // namespace kelvane::platform
