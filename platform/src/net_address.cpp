#include "platform/net_address.h"

#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>

#include "posix_fd.h"

namespace kelvane::platform {
namespace {

// Copying avoids a cast with alignment and aliasing trouble. The caller has to check for AF_INET
// first, as a full sockaddr_in is read.
std::uint32_t address_of(const sockaddr* sa) {
  sockaddr_in in{};
  std::memcpy(&in, sa, sizeof in);
  return Endpoint::from_sockaddr(in).address;
}

}  // namespace

std::string Endpoint::address_text() const {
  return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xff) + '.' +
         std::to_string((address >> 8) & 0xff) + '.' + std::to_string(address & 0xff);
}

sockaddr_in Endpoint::to_sockaddr() const {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(port);
  return sa;
}

Endpoint Endpoint::from_sockaddr(const sockaddr_in& sa) {
  return Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

// Decimal parts only: a leading zero is refused because other parsers read
// "010" as octal, and a silently different address is worse than an error.
std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
  std::uint32_t address = 0;
  std::size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    const std::size_t start = pos;
    unsigned value = 0;
    // Three digits at most keep value below 1000. A fourth is left over and fails the test for '.'
    // or for the end of the text.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
    }
    const std::size_t digits = pos - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
    address = (address << 8) | value;
  }
  if (pos != text.size()) return std::nullopt;
  return address;
}

std::optional<std::uint32_t> resolve_ipv4(std::string_view host) {
  if (auto dotted = parse_ipv4(host)) return dotted;
  // A NUL inside the name would cut it short at c_str(), and another host would be looked up.
  if (host.empty() || host.find('\0') != std::string_view::npos) return std::nullopt;

  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps getaddrinfo from listing an address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(std::string(host).c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET && ai->ai_addr != nullptr) {
      return address_of(ai->ai_addr);
    }
  }
  return std::nullopt;
}

bool is_loopback(std::uint32_t address) {
  return (address >> 24) == 127;
}

std::vector<std::uint32_t> usable_ipv4_addresses() {
  std::vector<std::uint32_t> result;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return result;
  const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);
  for (const ifaddrs* ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
    // getifaddrs may list an interface without an address, so null is tested before the family.
    if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_INET) continue;
    if ((ifa->ifa_flags & IFF_UP) == 0) continue;
    const auto address = address_of(ifa->ifa_addr);
    if (!is_loopback(address)) result.push_back(address);
  }
  return result;
}

std::optional<std::uint32_t> usable_address(std::string_view configured) {
  // Configured text has to be a dotted address; it is not resolved or matched against the
  // interfaces. Bad text gives nullopt, not the automatic choice.
  if (!configured.empty()) return parse_ipv4(configured);
  const auto addresses = usable_ipv4_addresses();
  if (addresses.empty()) return std::nullopt;
  // The first one in the system's interface order.
  return addresses.front();
}

}  // namespace kelvane::platform

namespace kelvane::platform::detail {

Endpoint bound_endpoint(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return {};
  return Endpoint::from_sockaddr(sa);
}

}  // namespace kelvane::platform::detail
