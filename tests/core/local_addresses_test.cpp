/*
 * Checks that the local address list holds only parsable IPv4 text without loopback entries.
 */
#include "core/devices/local_addresses.h"

#include <gtest/gtest.h>

#include "platform/net_address.h"

namespace kelvane::core {
namespace {

TEST(LocalAddressesTest, UsableAddressesOnlyAsDottedText) {
  // This text is no address, so it fails the parse below unless the call drops it.
  std::vector<std::string> list = {"stale entry"};
  const int count = GetLocalIPAddresses(list);
  EXPECT_EQ(count, static_cast<int>(list.size()));
  for (const std::string& address : list) {
    const auto parsed = platform::parse_ipv4(address);
    ASSERT_TRUE(parsed) << address;
    EXPECT_FALSE(platform::is_loopback(*parsed)) << address;
  }
}

}  // namespace
}  // namespace kelvane::core
