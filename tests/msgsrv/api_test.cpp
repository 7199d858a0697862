// The library through its C header, as the host uses it.
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "mendro.h"
#include "msg_client.h"
#include "platform/tcp_socket.h"
#include "platform/udp_socket.h"

namespace {

using namespace std::chrono_literals;

// The C calls take no handle, so the tests share one library per process, and init and release
// bracket each test. gtest skips the test body when the assertion in SetUp fails.
class MendroApi : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(msgsrv_init(0), 0); }
  void TearDown() override { msgsrv_release(); }

  // A port that was free a moment ago.
  template <typename Socket>
  static uint16_t free_port();
};

// Both start calls refuse port 0, so a test cannot leave the choice to the server. Binding port 0
// here makes the system pick a port, which is read back before the local socket goes out of scope.
template <>
uint16_t MendroApi::free_port<kelvane::platform::UdpSocket>() {
  kelvane::platform::UdpSocket s;
  EXPECT_FALSE(s.open({0x7f000001, 0}));
  return s.local_endpoint().port;
}

template <>
uint16_t MendroApi::free_port<kelvane::platform::TcpListener>() {
  kelvane::platform::TcpListener s;
  EXPECT_FALSE(s.listen({0x7f000001, 0}));
  return s.local_endpoint().port;
}

TEST_F(MendroApi, ChannelCountIsClampedAndChannelsChecked) {
  // 250 is accepted but cut to 200, so channel 199 is the last valid one and 200 is refused.
  EXPECT_EQ(msgsrv_set_chancount(250, 1), 0);
  EXPECT_EQ(msgsrv_set_authcode(199, "x"), 0);
  EXPECT_EQ(msgsrv_set_authcode(200, "x"), -1);
  EXPECT_EQ(msgsrv_set_authcode(-1, "x"), -1);
  EXPECT_EQ(msgsrv_set_authcode(5, nullptr), -2);
  EXPECT_EQ(msgsrv_set_chanst(-1, 5, 1), -1);
  EXPECT_EQ(msgsrv_set_chanst(199, 5, 1), 0);
  char address[20];
  // Starts at 7 so that the 0 below proves the call wrote it: a channel without a client succeeds
  // with an empty address and port 0.
  int32_t port = 7;
  EXPECT_EQ(msgsrv_get_ch_cltinfo(3, address, &port, 0, 0), 0);
  EXPECT_STREQ(address, "");
  EXPECT_EQ(port, 0);
  EXPECT_EQ(msgsrv_get_ch_cltinfo(3, nullptr, &port, 0, 0), -2);
  EXPECT_EQ(msgsrv_get_ch_cltinfo(3, address, nullptr, 0, 0), -2);
  EXPECT_EQ(msgsrv_get_ch_cltinfo(200, address, &port, 0, 0), -1);

  // A negative count becomes 0 channels, so even channel 0 is now out of range.
  EXPECT_EQ(msgsrv_set_chancount(-5, 1), 0);
  EXPECT_EQ(msgsrv_set_authcode(0, "x"), -1);
  EXPECT_EQ(msgsrv_set_chanst(0, 5, 1), -1);
}

TEST_F(MendroApi, EmptyQueuesAndNullPointers) {
  // Filled with 7s to show that a failing call still sets the type to MSGSRV_EV_NONE.
  msgsrv_event e{7, 7, 7, 7};
  EXPECT_EQ(msgsrv_get_event_async(&e), -1);
  EXPECT_EQ(e.type, MSGSRV_EV_NONE);
  EXPECT_EQ(msgsrv_get_event_async(nullptr), -1);
  msgsrv_message m;
  EXPECT_EQ(msgsrv_get_msg_data(&m), -1);
  EXPECT_EQ(msgsrv_get_msg_data(nullptr), -1);
}

TEST_F(MendroApi, InitAndReleaseAreIdempotentInTheirWay) {
  EXPECT_EQ(msgsrv_init(0), 0);
  // Inits are not counted: one release undoes both, and the next returns -1.
  EXPECT_EQ(msgsrv_release(), 0);
  EXPECT_EQ(msgsrv_release(), -1);
  msgsrv_event e;
  EXPECT_EQ(msgsrv_get_event_async(&e), -1);  // no ring after release
  // Leaves the library initialised again, so that TearDown has something to release.
  EXPECT_EQ(msgsrv_init(0), 0);
}

TEST_F(MendroApi, TcpRefusals) {
  EXPECT_EQ(msgsrv_send_tcp_msg("x", 1), -1);  // not started
  EXPECT_EQ(msgsrv_starttcpserver("", 8870), -2);
  EXPECT_EQ(msgsrv_starttcpserver(nullptr, 8870), -2);
  EXPECT_EQ(msgsrv_starttcpserver("127.0.0.1", 0), -2);
  // Must be refused, not narrowed to 16 bits, where 70000 would become port 4464.
  EXPECT_EQ(msgsrv_starttcpserver("127.0.0.1", 70000), -2);
  const uint16_t port = free_port<kelvane::platform::TcpListener>();
  ASSERT_EQ(msgsrv_starttcpserver("127.0.0.1", port), 0);
  EXPECT_EQ(msgsrv_send_tcp_msg("x", 1), -3);  // no client
  // No client is connected here either, yet the result is -1 and not -3: the arguments are checked
  // before the client.
  EXPECT_EQ(msgsrv_send_tcp_msg(nullptr, 1), -1);
  EXPECT_EQ(msgsrv_send_tcp_msg("x", 0), -1);
  EXPECT_EQ(msgsrv_stoptcpserver(1), 0);
}

TEST_F(MendroApi, UdpLoginAndMessageReachTheHost) {
  ASSERT_EQ(msgsrv_set_chancount(8, 1), 0);
  ASSERT_EQ(msgsrv_set_authcode(6, "secret"), 0);
  EXPECT_EQ(msgsrv_startudpserver("127.0.0.1", 0), -1);
  EXPECT_EQ(msgsrv_startudpserver("127.0.0.1.1", 8860), -1);
  const uint16_t port = free_port<kelvane::platform::UdpSocket>();
  ASSERT_EQ(msgsrv_startudpserver("127.0.0.1", port), 0);

  kelvane::testing::MsgClient client({0x7f000001, port});
  client.login(6, "secret");
  auto reply = client.next_of(1, 3000);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result, 1);
  msgsrv_event e;
  // This call does not wait, so the test relies on the login event being queued by the time the
  // client has its reply.
  ASSERT_EQ(msgsrv_get_event_async(&e), 0);
  EXPECT_EQ(e.type, MSGSRV_EV_LOGIN);
  EXPECT_EQ(e.channel, 6);
  char address[20];
  int32_t client_port = 0;
  ASSERT_EQ(msgsrv_get_ch_cltinfo(6, address, &client_port, 0, 0), 0);
  EXPECT_STREQ(address, "127.0.0.1");
  EXPECT_EQ(client_port, client.local().port);

  const uint8_t payload[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, '5', '5', '5'};
  client.message(6, payload, sizeof payload, 42);
  // Waiting for the type 8 answer plays the same part for the message: its event and data are then
  // fetched without polling.
  ASSERT_TRUE(client.next_of(8, 3000));
  ASSERT_EQ(msgsrv_get_event_async(&e), 0);
  EXPECT_EQ(e.type, MSGSRV_EV_MESSAGE);
  EXPECT_EQ(e.arg1, 1);
  msgsrv_message m;
  ASSERT_EQ(msgsrv_get_msg_data(&m), 0);
  EXPECT_EQ(m.channel, 6);
  EXPECT_EQ(m.length, static_cast<int32_t>(sizeof payload));
  EXPECT_EQ(std::memcmp(m.data, payload, sizeof payload), 0);

  const auto since = std::chrono::steady_clock::now();
  EXPECT_EQ(msgsrv_stopudpserver(0), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - since, 1s);
}

}  // namespace
