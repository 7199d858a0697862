/*
 * Drives a MessageServer over loopback UDP with MsgClient peers and checks both ends: the replies
 * a client receives, and the events, messages and channel holders the server reports. A fresh
 * server is started for each test, with the code 1234 on channels 0 to 2 and an empty one on
 * channel 3. Login time-outs follow a manual clock that the tests advance, while waits for replies
 * and the scan and status periods run in real time. Events pile up in a queue, so tests drain it
 * after logins they do not examine; a later comparison then sees new events alone.
 */
#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "message_server.h"
#include "msg_client.h"
#include "platform/clock.h"

namespace kelvane::mendro {
namespace {

using testing::MsgClient;
using namespace std::chrono_literals;

// Limit of one wait for a reply, well above the 450 ms scan and 600 ms status periods, so a push
// has time to arrive.
constexpr int kWaitMs = 3000;

class UdpProtocol : public ::testing::Test {
 protected:
  // Channels and codes are set before the socket opens, so no login can meet a half-configured
  // server. Port 0 lets the system pick a free port, which keeps parallel runs from colliding.
  void SetUp() override {
    ASSERT_EQ(server_.init(), 0);
    server_.set_channel_count(4);
    for (int ch = 0; ch < 3; ++ch)
      ASSERT_EQ(server_.set_authcode(ch, "1234"), 0);
    ASSERT_EQ(server_.set_authcode(3, ""), 0);
    ASSERT_EQ(server_.start_udp("127.0.0.1", 0), 0);
  }

  platform::Endpoint at() const { return server_.udp_endpoint(); }

  // Everything queued so far (replies arrive after their events are posted).
  std::vector<Event> events() {
    std::vector<Event> all;
    Event e;
    while (server_.take_event(&e))
      all.push_back(e);
    return all;
  }

  int login(MsgClient& client, int channel, std::string_view code) {
    client.login(channel, code);
    auto reply = client.next_of(1, kWaitMs);
    // 99 stands for no reply in time. It differs from the results expected here (1, -1, -2, -3),
    // so a timeout fails the comparison.
    return reply ? reply->result : 99;
  }

  // For a channel nobody holds, client_of still returns 0 and the endpoint equals a default one;
  // tests use that to see that a channel is free.
  platform::Endpoint holder(int channel) {
    platform::Endpoint e;
    EXPECT_EQ(server_.client_of(channel, &e), 0);
    return e;
  }

  // Declared before the server, which is constructed from it: members are built in this order and
  // destroyed in reverse, so the clock outlives the server.
  platform::ManualClock clock_{1000};
  MessageServer server_{clock_};
};

TEST_F(UdpProtocol, LoginTable) {
  MsgClient a(at()), b(at());
  EXPECT_EQ(login(a, 0, "1234"), 1);
  EXPECT_EQ(events(), (std::vector<Event>{{kEvLogin, 0, 0, 0}}));
  EXPECT_EQ(holder(0), a.local());

  EXPECT_EQ(login(a, 0, "1234"), 1);  // repeated login: another event
  EXPECT_EQ(events(), (std::vector<Event>{{kEvLogin, 0, 0, 0}}));

  // The cases share one state: a holds channel 0 and b holds nothing. A refused login must leave
  // that unchanged for the cases after it.
  struct Case {
    MsgClient* client;
    int channel;
    const char* code;
    int result;
  } cases[] = {
      {&b, 0, "1234", -3},   // another client holds the channel
      {&a, 0, "123", -2},    // the holder with a wrong code
      {&b, 1, "12345", -2},  // wrong code on a free channel
      {&b, 1, "", -2},      {&b, 250, "1234", -1},
      {&b, -1, "1234", -1}, {&b, 4, "1234", -1},  // not below the channel count
      {&b, 3, "", -2},                            // an empty code refuses every login
  };
  for (const Case& c : cases) {
    EXPECT_EQ(login(*c.client, c.channel, c.code), c.result) << c.channel << " " << c.code;
  }
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(holder(0), a.local());
  EXPECT_EQ(holder(1), platform::Endpoint{});
}

TEST_F(UdpProtocol, MessagesOnlyFromTheChannelsHolder) {
  MsgClient a(at()), b(at());
  ASSERT_EQ(login(a, 0, "1234"), 1);
  ASSERT_EQ(login(b, 1, "1234"), 1);
  events();

  // Each byte equals its index, so a shifted or cut copy shows in the comparison.
  std::array<std::uint8_t, 256> data{};
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(i);
  b.message(0, data, 10, 77);  // b holds channel 1, not 0
  auto refused = b.next_of(8, kWaitMs);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->result, -1);
  EXPECT_EQ(refused->echo, 77);
  // The refusal has already arrived, so an empty queue here means the message was dropped and is
  // not merely late.
  Message m;
  EXPECT_FALSE(server_.take_message(&m));

  // The stated length is clamped to 0..256: 300 is queued as 256 and -5 as 0, yet both are
  // answered with 1. The echo returns unclamped input, 1300 and 995.
  struct Case {
    int length;
    int queued;
  } cases[] = {{10, 10}, {300, 256}, {-5, 0}};
  for (const Case& c : cases) {
    a.message(0, data, c.length, 1000 + c.length);
    auto reply = a.next_of(8, kWaitMs);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, 1);
    EXPECT_EQ(reply->echo, 1000 + c.length);
    ASSERT_TRUE(server_.take_message(&m));
    EXPECT_EQ(m.channel, 0);
    EXPECT_EQ(m.length, c.queued);
    // All 256 bytes are compared whatever the length, so the block is expected whole even for
    // length 10 or 0.
    EXPECT_EQ(std::memcmp(m.data.data(), data.data(), data.size()), 0);
  }
  // One event for each accepted message; the refused one from b posted none.
  EXPECT_EQ(events(), (std::vector<Event>(3, Event{kEvMessage, 0, 1, 0})));

  a.message(-1, data, 10, 5);
  auto bad = a.next_of(8, kWaitMs);
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->result, -1);
}

TEST_F(UdpProtocol, LogoutFreesTheSendersChannel) {
  MsgClient a(at()), c(at());
  ASSERT_EQ(login(a, 2, "1234"), 1);
  events();
  // c holds no channel, so naming the one held by a gets -1 and leaves a logged in.
  c.logout(2);
  auto none = c.next_of(2, kWaitMs);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->result, -1);

  a.logout(0);  // the request's channel is not used: the sender's channel is found
  auto done = a.next_of(2, kWaitMs);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->result, 1);
  // The third field is 1 for a logout the client asked for; a time-out gives -1 there.
  EXPECT_EQ(events(), (std::vector<Event>{{kEvLogout, 2, 1, 0}}));
  EXPECT_EQ(holder(2), platform::Endpoint{});
}

TEST_F(UdpProtocol, MalformedDatagramsAreDropped) {
  MsgClient a(at());
  // A login request built by hand, with the type at byte 4 and the code at byte 20. The accepted
  // size is 276 bytes, so the first two sends fail by size alone and the third by its magic alone.
  std::array<std::uint8_t, 300> login{};
  const std::uint32_t magic = 0x11112222;
  std::memcpy(login.data(), &magic, 4);
  login[4] = 1;
  std::memcpy(&login[20], "1234", 4);
  a.send_raw(std::as_bytes(std::span(login)).first(275));  // short
  a.send_raw(std::as_bytes(std::span(login)).first(277));  // long
  login[0] ^= 1;
  a.send_raw(std::as_bytes(std::span(login)).first(276));  // foreign magic
  a.logout();
  auto first = a.next(kWaitMs);  // the logout reply comes first: nothing else was answered
  ASSERT_TRUE(first);
  EXPECT_EQ(first->type, 2);
  EXPECT_EQ(first->result, -1);
  EXPECT_TRUE(events().empty());
}

TEST_F(UdpProtocol, SilenceOfMoreThanFiveSecondsLogsOut) {
  MsgClient a(at());
  ASSERT_EQ(login(a, 0, "1234"), 1);
  events();
  // The heartbeat at 4900 ms restarts the count. Without it the next advance would make 9900 ms of
  // silence and log the client out.
  clock_.advance(4900);
  a.heartbeat();
  // The heartbeat is not answered; a message round trip behind it shows it was taken.
  std::array<std::uint8_t, 1> d{};
  a.message(0, d, 1, 1);
  ASSERT_TRUE(a.next_of(8, kWaitMs));
  clock_.advance(5000);  // exactly 5 s since the heartbeat: still logged in
  // Let at least two time-out scans (every 450 ms) pass.
  auto status_seen = 0;
  // Status pushes serve as the real-time measure; a type 7 among them would be a time-out that
  // came too early.
  while (status_seen < 2) {
    auto n = a.next(kWaitMs);
    ASSERT_TRUE(n);
    ASSERT_NE(n->type, 7);
    if (n->type == 5) ++status_seen;
  }
  EXPECT_EQ(holder(0), a.local());

  // Silence is now 5001 ms, past the limit. The manual clock stands still from here, so the real
  // time measured is the wait for the next scan.
  clock_.advance(1);
  const auto silent_since = std::chrono::steady_clock::now();
  auto notice = a.next_of(7, kWaitMs);
  const auto took = std::chrono::steady_clock::now() - silent_since;
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->result, 0);
  EXPECT_LT(took, 1000ms);  // one scan period (450 ms) plus delivery
  std::vector<Event> after;
  // The round trip above also posted a message event, which is left out of the comparison.
  for (const Event& e : events()) {
    if (e.type != kEvMessage) after.push_back(e);
  }
  EXPECT_EQ(after, (std::vector<Event>{{kEvLogout, 0, -1, 0}}));
  EXPECT_EQ(holder(0), platform::Endpoint{});
}

TEST_F(UdpProtocol, StatusPushAboutEvery600Ms) {
  MsgClient a(at());
  ASSERT_EQ(login(a, 1, "1234"), 1);
  // 0x105 is 261, whose low byte is 5; that is the value expected in data[0].
  ASSERT_EQ(server_.set_state(1, 0x105, 1), 0);  // low bytes are sent
  std::vector<std::chrono::steady_clock::time_point> seen;
  while (seen.size() < 4) {
    auto n = a.next_of(5, kWaitMs);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->data[0], 5);
    EXPECT_EQ(n->data[1], 1);
    EXPECT_EQ(n->result, 0);
    seen.push_back(std::chrono::steady_clock::now());
  }
  // Four arrivals bound three intervals. The mean evens out scheduling jitter, and the limits
  // leave room on both sides of 600 ms.
  const auto mean = (seen.back() - seen.front()) / 3;
  EXPECT_GT(mean, 450ms);
  EXPECT_LT(mean, 900ms);
}

TEST_F(UdpProtocol, CodeChangeNotifiesTheHolderWhoStaysLoggedIn) {
  MsgClient a(at());
  ASSERT_EQ(login(a, 0, "1234"), 1);
  ASSERT_EQ(server_.set_authcode(0, "9876"), 0);
  auto notice = a.next_of(9, kWaitMs);
  ASSERT_TRUE(notice);
  EXPECT_EQ(holder(0), a.local());
  EXPECT_EQ(login(a, 0, "9876"), 1);
}

TEST_F(UdpProtocol, ClientsStayLoggedInAcrossARestart) {
  MsgClient a(at());
  ASSERT_EQ(login(a, 0, "1234"), 1);
  // The port is read before the stop and used again, because the client keeps sending to the
  // endpoint it was given.
  const auto port = at().port;
  ASSERT_EQ(server_.stop_udp(), 0);
  EXPECT_EQ(holder(0), a.local());
  ASSERT_EQ(server_.start_udp("127.0.0.1", port), 0);
  EXPECT_EQ(login(a, 0, "1234"), 1);
}

TEST_F(UdpProtocol, StartFailsOnATakenPortOrABadAddress) {
  MessageServer other(clock_);
  EXPECT_EQ(other.start_udp("127.0.0.1", at().port), -1);
  // A host name is refused; the address has to be numeric.
  EXPECT_EQ(other.start_udp("localhost", 0), -1);
  EXPECT_EQ(server_.start_udp("127.0.0.1", 0), -1);  // already running
}

}  // namespace
}  // namespace kelvane::mendro
