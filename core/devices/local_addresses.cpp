/*
 * Turns the platform's usable IPv4 addresses into text; the Endpoint with port 0 serves just to
 * format the address.
 */
#include "core/devices/local_addresses.h"

#include "platform/net_address.h"

namespace kelvane::core {

int GetLocalIPAddresses(std::vector<std::string>& list) {
  list.clear();
  for (std::uint32_t address : platform::usable_ipv4_addresses())
    list.push_back(platform::Endpoint{address, 0}.address_text());
  return static_cast<int>(list.size());
}

}  // namespace kelvane::core
