/*
 * Tests a DiscoveryBox over real UDP on the local host. A client socket sends requests from
 * fixture files, and the answers are compared with expected bytes and with the state the box
 * reports. Each test gets its own box and socket.
 */
#include "boxsim/discovery_box.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "hex_fixture.h"

namespace kelvane::boxsim {
namespace {

using platform::UdpSocket;
using testing::read_fixture;

constexpr std::uint32_t kLocalhost = 0x7f000001;

class DiscoveryBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(box_.start());
    // Port 0 lets the system pick a free port; the returned error_code converts to false on
    // success.
    ASSERT_FALSE(pc_.open({kLocalhost, 0}));
  }

  void send(const std::vector<std::uint8_t>& bytes) {
    ASSERT_FALSE(pc_.send_to(std::as_bytes(std::span(bytes)), box_.endpoint()));
  }
  // An empty result stands for a timeout or an error, so a missing answer fails the comparison
  // after 5 seconds instead of hanging.
  std::vector<std::uint8_t> receive() {
    std::array<std::byte, 100> buffer{};
    const auto r = pc_.receive(buffer, 5000);
    if (r.status != UdpSocket::RecvStatus::kData) return {};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
    return {bytes, bytes + r.size};
  }

  DiscoveryBox box_{DiscoveryBoxConfig{}};
  UdpSocket pc_;
};

TEST_F(DiscoveryBoxTest, AnswersTheSearchWithItsSettings) {
  send(read_fixture("discovery_search.hex"));
  EXPECT_EQ(receive(), read_fixture("discovery_search_answer.hex"));
  EXPECT_EQ(box_.searches_answered(), 1u);
}

TEST_F(DiscoveryBoxTest, SetAddressChecksTheLoginAndTakesTheSettings) {
  auto request = read_fixture("discovery_set_address.hex");
  auto other_box = request;
  other_box[49] ^= 0xff;
  send(other_box);  // another MAC: no answer
  request[16] = 'X';
  send(request);
  // An answer to the first request would arrive here ahead of the refusal.
  auto answer = receive();
  ASSERT_EQ(answer.size(), 64u);
  EXPECT_EQ(answer[6], 3);  // wrong password
  EXPECT_EQ(box_.settings(), DiscoverySettings{});

  send(read_fixture("discovery_set_address.hex"));
  EXPECT_EQ(receive(), read_fixture("discovery_set_address_done.hex"));
  EXPECT_EQ(box_.settings().address, (std::array<std::uint8_t, 4>{10, 1, 2, 3}));
  EXPECT_EQ(box_.settings().mask, (std::array<std::uint8_t, 4>{255, 255, 0, 0}));
  EXPECT_EQ(box_.settings().gateway, (std::array<std::uint8_t, 4>{10, 1, 0, 1}));
  // Counts the unanswered and the refused request as well as the accepted one.
  EXPECT_EQ(box_.set_address_requests().size(), 3u);
}

}  // namespace
}  // namespace kelvane::boxsim
