// The web-monitor service over UDP on 127/8: one client, its tables, keep-
// alives and time-out on a tick the test moves, listening and the voice
// relay against a simulated box.
#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "boxsim/simulator.h"
#include "link_harness.h"
#include "platform/udp_socket.h"
#include "webmon/webmon_service.h"

namespace kelvane::tavolink {
namespace {

using namespace std::chrono_literals;
using boxsim::Box;
using boxsim::BoxConfig;
using boxsim::Simulator;
using testing_support::LinkHarness;
namespace wire = boxsim::wire;

using Message = std::array<std::uint8_t, 168>;

// The top byte is cast before its shift because a byte promotes to int, where a value of 0x80 or
// more shifted by 24 would reach the sign bit.
std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
// The signed value in bytes 8 to 11. It is signed because a refused connection is answered with
// -1.
std::int32_t value1(const Message& m) {
  return static_cast<std::int32_t>(le32(m.data() + 8));
}

// A monitoring client on a loopback address.
class Client {
 public:
  // Port 0 lets the system pick a free port, so two clients on the same address differ by port.
  explicit Client(std::uint32_t address = 0x7f000001) { EXPECT_FALSE(socket_.open({address, 0})); }
  void request(std::uint8_t type, std::uint8_t channel = 0, std::uint32_t value = 0,
               const std::string& text = {}, std::size_t size = 48) {
    // A request is 48 bytes: magic at 0, type at 4, channel at 5, value at 8 and text from 16. A
    // smaller size sends a cut-off request on purpose; a larger one would run past the array.
    std::array<std::uint8_t, 48> r{};
    const std::uint32_t magic = WebMonitor::kRequestMagic;
    std::memcpy(r.data(), &magic, 4);
    r[4] = type;
    r[5] = channel;
    std::memcpy(r.data() + 8, &value, 4);
    // The text field takes at most 32 bytes, and a text that fills it has no terminating zero.
    std::memcpy(r.data() + 16, text.data(), std::min<std::size_t>(text.size(), 32));
    (void)socket_.send_to(std::as_bytes(std::span(r).first(size)), to);
  }
  // The next message of `type` (others are passed over); empty after the
  // deadline.
  std::optional<Message> wait_for(std::uint8_t type, std::chrono::milliseconds timeout = 3s,
                                  std::uint32_t magic = WebMonitor::kReplyMagic) {
    // Fixed once, so messages that are passed over do not lengthen the wait. Those messages are
    // consumed, so a test has to wait for types in the order they are sent.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      Message m{};
      const auto r =
          socket_.receive(std::as_writable_bytes(std::span(m)), static_cast<int>(left.count()));
      if (r.status != platform::UdpSocket::RecvStatus::kData) continue;
      // The type is compared just for ordinary replies. Voice relay messages carry another magic,
      // and the first one of them is returned whatever its byte 4 holds.
      if (le32(m.data()) == magic && (magic != WebMonitor::kReplyMagic || m[4] == type)) return m;
    }
  }
  // Does not wait at all, so it means something only after another client's answer has shown that
  // the service got past the request in question. A message it finds is consumed.
  bool nothing_waiting() {
    Message m{};
    return socket_.receive(std::as_writable_bytes(std::span(m)), 0).status !=
           platform::UdpSocket::RecvStatus::kData;
  }

  platform::Endpoint to;

 private:
  platform::UdpSocket socket_;
};

class WebMon : public ::testing::Test {
 protected:
  void start(bool with_box) {
    std::string ini =
        "[General]\nHeartTimeoutMs=30000\n[LocalIP]\nIP=127.0.0.1\nPort=0\nPortLargeData=0\n"
        "[WebMon]\nIP=127.0.0.1\nPort=0\n[Network]\nConnMode=1\nCount=1\nBoard1ChanCount=2\n";
    if (with_box) {
      BoxConfig config;
      config.channel_types = {3, 3};
      config.status_report_ms = 0;
      config.status_block_ms = 0;
      // The box has to be running before the configuration text is built, because its address and
      // port are read from it below.
      ASSERT_FALSE(sim.add_box(config));
      ASSERT_FALSE(sim.start());
      ini += "IP1=" + sim.box(0).control_endpoint().address_text() +
             "\nPort1=" + std::to_string(sim.box(0).control_endpoint().port) + "\n";
    } else {
      ini += "IP1=127.0.0.1\nPort1=9\n";
    }
    ASSERT_EQ(h.init(ini), 0);
    h.instance.open(0);
    h.instance.open(1);
    // Set before the service starts, so its keep-alive and time-out periods follow the harness
    // tick from the beginning.
    mon().set_clock(&h.clock);
    ASSERT_EQ(mon().start(), 0);
    // The configuration asks for port 0, so the real port is known only once the service has
    // started.
    to = mon().local_endpoint();
  }
  WebMonitor& mon() { return h.instance.webmon(); }
  Client client(std::uint32_t address = 0x7f000001) {
    Client c(address);
    c.to = to;
    return c;
  }

  // Declared before the harness and so destroyed after it: the simulated box outlives the link
  // that talks to it.
  Simulator sim;
  LinkHarness h;
  platform::Endpoint to;
};

TEST_F(WebMon, OneClientGetsTheTablesKeepAlivesRowsAndTimesOut) {
  start(false);
  ASSERT_EQ(mon().set_column_count(2), 0);
  // Row -1 holds the column captions, which come back in message 7. Cells of real rows come back
  // in message 8.
  ASSERT_EQ(mon().set_column_info(-1, 0, "Line"), 0);
  ASSERT_EQ(mon().set_column_info(-1, 1, "State"), 0);
  ASSERT_EQ(mon().set_column_info(1, 1, "Ringing"), 0);
  ASSERT_EQ(mon().set_user_count(1), 0);
  ASSERT_EQ(mon().set_user_name(0, "ann", 2, 7, 1), 0);
  const std::string rights(100, 'r');
  ASSERT_EQ(mon().set_user_rights(0, rights.c_str(), 100), 0);

  Client a = client();
  a.request(1);
  const auto accepted = a.wait_for(1);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(value1(*accepted), 1);
  EXPECT_EQ(le32(accepted->data() + 12), 2u);
  const auto captions = a.wait_for(7);
  ASSERT_TRUE(captions);
  EXPECT_EQ(value1(*captions), 2);
  // Each caption is a length byte followed by its characters: 1 + 4 for Line and 1 + 5 for State
  // make 11 bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(captions->data() + 16), 11),
            "\x04Line\x05State");
  EXPECT_TRUE(a.wait_for(9));
  EXPECT_TRUE(a.wait_for(10));
  // Rights over 80 bytes follow in a message of their own.
  const auto user = a.wait_for(11);
  ASSERT_TRUE(user);
  // The user message carries -1 here when the rights come separately; the message after it gives
  // their real length, 100.
  EXPECT_EQ(static_cast<std::int32_t>(le32(user->data() + 12)), -1);
  EXPECT_STREQ(reinterpret_cast<const char*>(user->data() + 16), "ann");
  const auto user_rights = a.wait_for(12);
  ASSERT_TRUE(user_rights);
  EXPECT_EQ(le32(user_rights->data() + 12), 100u);

  // Client a is still connected, so a second one is turned away with -1 even though it comes from
  // the same address.
  Client b = client();
  b.request(1);
  const auto refused = b.wait_for(1);
  ASSERT_TRUE(refused);
  EXPECT_EQ(value1(*refused), -1);

  h.advance(501);
  EXPECT_TRUE(a.wait_for(3));
  const auto row0 = a.wait_for(8);
  ASSERT_TRUE(row0);
  EXPECT_EQ((*row0)[5], 0);
  const auto row1 = a.wait_for(8);
  ASSERT_TRUE(row1);
  EXPECT_EQ((*row1)[5], 1);
  // Column 0 of this row was not set and is sent as a zero length. The explicit size of 9 is
  // needed because the text starts with that zero byte.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(row1->data() + 16), 9),
            std::string("\x00\x07Ringing", 9));

  // 5001 ms after the last keep-alive from the client.
  h.advance(4499);
  EXPECT_TRUE(a.wait_for(3));
  EXPECT_TRUE(mon().connected());
  h.advance(1);
  EXPECT_TRUE(a.wait_for(4));
  EXPECT_FALSE(mon().connected());
}

TEST_F(WebMon, OnlyWholeRequestsFromTheAllowedAddressAreHeard) {
  start(false);
  Client stranger = client(0x7f000002);
  // The stranger asks first. Had it been accepted, a would be refused with -1, as a second client
  // is in the test above, so the 1 below also shows that the stranger was ignored.
  stranger.request(1);
  Client a = client();
  // One byte short of a whole request.
  a.request(1, 0, 0, {}, 47);
  a.request(1);
  const auto answer = a.wait_for(1);
  ASSERT_TRUE(answer);
  EXPECT_EQ(value1(*answer), 1);
  EXPECT_TRUE(stranger.nothing_waiting());
  stranger.request(2);
  a.request(2);
  const auto bye = a.wait_for(2);
  ASSERT_TRUE(bye);
  EXPECT_EQ(value1(*bye), 1);
  EXPECT_TRUE(stranger.nothing_waiting());
  EXPECT_FALSE(mon().connected());
}

TEST_F(WebMon, ListeningRelaysVoiceAndSparesARecordedStream) {
  start(true);
  Box& box = sim.box(0);
  // The link to the box must be up before listening can switch a stream on.
  ASSERT_TRUE(h.wait_event(TQEV_NETDEV_CONNECTED, 0));
  Client a = client();
  a.request(1);
  ASSERT_TRUE(a.wait_for(1));

  a.request(4, 0);
  ASSERT_TRUE(box.wait_streaming(0, true, 3s));
  // Listening has two effects to check: the box starts streaming, and its voice reaches the client
  // under the relay magic.
  const auto relay = a.wait_for(0, 3s, WebMonitor::kRelayMagic);
  ASSERT_TRUE(relay);
  EXPECT_EQ(le32(relay->data() + 4), 0u);
  a.request(5, 0);
  EXPECT_TRUE(box.wait_streaming(0, false, 3s));

  // Channel 1 records: listening off leaves its stream on.
  ASSERT_EQ(
      h.instance.recording().record_file(1, (h.dir / "r.wav").c_str(), TQ_RECFMT_ALAW, true, true),
      0);
  ASSERT_TRUE(box.wait_streaming(1, true, 3s));
  // Marks the place in the box's command history, so the checks below do not match the stream
  // commands sent for channel 0 earlier in this test.
  const std::size_t from = box.received_count();
  a.request(4, 1);
  a.request(5, 1);
  // A later command through the same queue shows the listen-off was taken.
  a.request(4, 0);
  ASSERT_TRUE(box.wait_for_command(wire::pc::kStreamOn, 3s, 0, from));
  EXPECT_TRUE(box.streaming(1));
  // No waiting is needed: the stream-on just seen was requested after the listen-off, so a
  // stream-off caused by it would already be in the history.
  EXPECT_FALSE(box.wait_for_command(wire::pc::kStreamOff, 0ms, 1, from));

  // The channel byte comes back as the entry's number, the value as its flag and the text
  // unchanged. The service handles the request on its own time, hence the polling.
  a.request(6, 9, 1, "note");
  tq_webmon_userlog entry{};
  ASSERT_TRUE(LinkHarness::eventually([&] { return mon().take_user_log(&entry) == 0; }));
  EXPECT_STREQ(entry.text, "note");
  EXPECT_EQ(entry.flag, 1);
  EXPECT_EQ(entry.number, 9);
  // Ends the recording that the test started on channel 1.
  EXPECT_EQ(h.instance.recording().terminate_sync(1), 0);
}

}  // namespace
}  // namespace kelvane::tavolink
