/*
 * Checks the list of broadcast interfaces and sends a datagram through a chosen interface, using
 * loopback so that no network is needed.
 */
#include "platform/broadcast.h"

#include <array>
#include <cstddef>
#include <set>

#include <gtest/gtest.h>
#include <net/if.h>

#include "loopback.h"
#include "platform/udp_socket.h"

namespace kelvane::platform {
namespace {

TEST(BroadcastInterfaces, OnePerInterfaceAndNeverLoopback) {
  std::set<unsigned> indexes;
  for (const auto& via : broadcast_interfaces()) {
    // On a machine without a network the list may be empty, and the test then passes without
    // checking anything.
    EXPECT_FALSE(is_loopback(via.address));
    EXPECT_TRUE(indexes.insert(via.index).second) << "interface " << via.index << " twice";
  }
}

// The path that carries the broadcasts, exercised with a unicast datagram on
// the loopback interface.
TEST(BroadcastInterfaces, SendOnInterfaceDeliversTheDatagram) {
  UdpSocket sender;
  UdpSocket receiver;
  // Port 0 lets the system pick a free port; local_endpoint() then tells which one.
  ASSERT_FALSE(sender.open({kLoopback, 0}, /*broadcast=*/true));
  ASSERT_FALSE(receiver.open({kLoopback, 0}));
  const BroadcastInterface lo{::if_nametoindex("lo"), kLoopback};
  ASSERT_NE(lo.index, 0u);

  const std::array<std::byte, 3> data{std::byte{1}, std::byte{2}, std::byte{3}};
  ASSERT_FALSE(send_on_interface(sender, data, receiver.local_endpoint(), lo));
  std::array<std::byte, 16> buffer{};
  const auto received = receiver.receive(buffer, 5000);
  ASSERT_EQ(received.status, UdpSocket::RecvStatus::kData);
  EXPECT_EQ(received.size, data.size());
  EXPECT_EQ(received.from, sender.local_endpoint());
  EXPECT_EQ(buffer[2], std::byte{3});

  // A socket that was never opened must yield an error, not a silent loss.
  UdpSocket closed;
  EXPECT_TRUE(send_on_interface(closed, data, receiver.local_endpoint(), lo));
}

}  // namespace
}  // namespace kelvane::platform
