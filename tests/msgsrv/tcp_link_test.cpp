/*
 * Drives the server's TCP side with real loopback connections and checks what the host sees of
 * them. Each test starts the server on a port the system picks, connects, and then follows the
 * events: connected, data, disconnected. A data event only announces bytes, which are taken from
 * the server separately as a message. The server works in the background, so the helpers poll or
 * wait against a deadline, and a missing event fails the test instead of hanging it.
 */
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/socket.h>

#include "message_server.h"
#include "platform/clock.h"
#include "platform/tcp_socket.h"

namespace kelvane::mendro {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::span<const std::byte> bytes(std::string_view s) {
  return std::as_bytes(std::span(s));
}

class TcpLinkTest : public ::testing::Test {
 protected:
  // Port 0 lets the system choose, so connect asks the server for its actual endpoint.
  void start(int idle_timeout_ms = TcpLink::kDefaultIdleTimeoutMs) {
    server_ = std::make_unique<MessageServer>(clock_, MessageServer::Options{idle_timeout_ms});
    ASSERT_EQ(server_->init(), 0);
    ASSERT_EQ(server_->start_tcp("127.0.0.1", 0), 0);
  }

  platform::TcpStream connect() {
    platform::TcpStream s;
    EXPECT_FALSE(s.connect(server_->tcp_endpoint(), 2000));
    return s;
  }

  // Polls for the next event within a deadline.
  std::optional<Event> next_event(std::chrono::milliseconds within = 3s) {
    const auto deadline = Clock::now() + within;
    Event e;
    while (Clock::now() < deadline) {
      if (server_->take_event(&e)) return e;
      std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
  }

  // The text of the next data event's message.
  std::optional<std::string> next_data() {
    auto e = next_event();
    // An event of another type is consumed here as well, so connects and disconnects must be
    // fetched before data is asked for.
    if (!e || e->type != kEvTcpData) return std::nullopt;
    Message m;
    if (!server_->take_message(&m)) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(m.data.data()), m.length);
  }

  // TCP may deliver the bytes in pieces, so this gathers until `n` have come, the peer closes or 3
  // seconds pass. The result can be shorter than `n`, which the caller's comparison then shows.
  std::string receive_all(platform::TcpStream& s, std::size_t n) {
    std::string got;
    std::array<std::byte, 512> buffer;
    const auto deadline = Clock::now() + 3s;
    while (got.size() < n && Clock::now() < deadline) {
      auto r = s.receive(buffer, 100);
      if (r.status == platform::TcpStream::RecvStatus::kData) {
        got.append(reinterpret_cast<const char*>(buffer.data()), r.size);
      } else if (r.status != platform::TcpStream::RecvStatus::kTimeout) {
        break;
      }
    }
    return got;
  }

  // Never advanced in these tests, so the idle timeout they observe runs on real time. Declared
  // before server_ so that it is destroyed after the server it was passed to.
  platform::ManualClock clock_;
  std::unique_ptr<MessageServer> server_;
};

TEST_F(TcpLinkTest, ChunksOfAtMost256BytesReachTheHostAndRepliesTheClient) {
  start();
  auto client = connect();
  ASSERT_EQ(next_event(), (Event{kEvTcpConnected, 0, 0, 0}));
  // 300 bytes exceed one message of 256, so at least 44 remain for later ones. The running
  // alphabet makes lost or swapped chunks visible.
  std::string sent(300, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i)
    sent[i] = static_cast<char>('a' + i % 26);
  ASSERT_FALSE(client.send_all(bytes(sent), 1000));
  auto first = next_data();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 256u);
  std::string joined = *first;
  // The remainder may arrive in more than one chunk, so only the joined text is compared.
  while (joined.size() < sent.size()) {
    auto more = next_data();
    ASSERT_TRUE(more);
    joined += *more;
  }
  EXPECT_EQ(joined, sent);

  EXPECT_EQ(server_->send_tcp(bytes("1007123")), 0);
  EXPECT_EQ(receive_all(client, 7), "1007123");
}

TEST_F(TcpLinkTest, SilenceEndsTheConnection) {
  start(400);
  auto client = connect();
  ASSERT_EQ(next_event(), (Event{kEvTcpConnected, 0, 0, 0}));
  const auto since = Clock::now();
  ASSERT_EQ(next_event(), (Event{kEvTcpDisconnected, 0, 0, 0}));
  // The bound lies 50 ms under the timeout because the server's wait began before this test saw
  // the connected event.
  EXPECT_GE(Clock::now() - since, 350ms);
  EXPECT_EQ(server_->send_tcp(bytes("x")), -3);
  std::array<std::byte, 8> buffer;
  EXPECT_EQ(client.receive(buffer, 2000).status, platform::TcpStream::RecvStatus::kClosed);
}

TEST_F(TcpLinkTest, SendsAfterThePeerResetDoNotCrash) {
  start();
  {
    auto client = connect();
    ASSERT_EQ(next_event(), (Event{kEvTcpConnected, 0, 0, 0}));
    // Lingering switched on with a time of zero makes the close at the end of this block send a
    // reset instead of an orderly end.
    linger hard{1, 0};  // close with a reset
    ASSERT_EQ(setsockopt(client.native_handle(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
  }
  std::optional<Event> gone;
  const auto deadline = Clock::now() + 3s;
  // Writing to a reset connection raises SIGPIPE by default, which would end the whole process.
  // The loop keeps sending until the disconnect is reported; before that, a send may return 0 or
  // already -3, depending on when the server notices.
  while (!gone && Clock::now() < deadline) {
    const int r = server_->send_tcp(bytes("reply after reset"));
    EXPECT_TRUE(r == 0 || r == -3) << r;
    Event e;
    if (server_->take_event(&e)) gone = e;
  }
  ASSERT_EQ(gone, (Event{kEvTcpDisconnected, 0, 0, 0}));
  EXPECT_EQ(server_->send_tcp(bytes("x")), -3);
}

TEST_F(TcpLinkTest, ASecondClientWaitsUntilTheFirstLeaves) {
  start();
  auto first = connect();
  ASSERT_EQ(next_event(), (Event{kEvTcpConnected, 0, 0, 0}));
  // The system completes this connection in the listen queue, so connecting and sending succeed
  // before the server serves it. B1 stays buffered meanwhile.
  auto second = connect();
  ASSERT_FALSE(second.send_all(bytes("B1"), 1000));
  ASSERT_FALSE(first.send_all(bytes("A1"), 1000));
  EXPECT_EQ(next_data(), "A1");
  ASSERT_FALSE(first.send_all(bytes("A2"), 1000));
  EXPECT_EQ(next_data(), "A2");  // still only the first client is served
  first.close();
  EXPECT_EQ(next_event(), (Event{kEvTcpDisconnected, 0, 0, 0}));
  EXPECT_EQ(next_event(), (Event{kEvTcpConnected, 0, 0, 0}));
  // Sent before the server turned to this client, and still delivered after its connected event.
  EXPECT_EQ(next_data(), "B1");
}

TEST_F(TcpLinkTest, StopEndsTheClientAtOnceWithoutAnEvent) {
  start();
  auto client = connect();
  ASSERT_EQ(next_event(), (Event{kEvTcpConnected, 0, 0, 0}));
  const auto since = Clock::now();
  EXPECT_EQ(server_->stop_tcp(), 0);
  EXPECT_LT(Clock::now() - since, 1s);  // the 10 s receive is woken, not waited out
  std::array<std::byte, 8> buffer;
  EXPECT_EQ(client.receive(buffer, 2000).status, platform::TcpStream::RecvStatus::kClosed);
  Event e;
  // A disconnect is reported when the client leaves or falls silent, but not when the host itself
  // stops the server.
  EXPECT_FALSE(server_->take_event(&e));
  // -1 means the server is not running, as opposed to -3 for running without a client.
  EXPECT_EQ(server_->send_tcp(bytes("x")), -1);
  // It starts again.
  ASSERT_EQ(server_->start_tcp("127.0.0.1", 0), 0);
  auto again = connect();
  EXPECT_EQ(next_event(), (Event{kEvTcpConnected, 0, 0, 0}));
}

TEST_F(TcpLinkTest, StartRefusals) {
  start();
  EXPECT_EQ(server_->start_tcp("127.0.0.1", 0), -1);  // already running
  MessageServer other(clock_);
  EXPECT_EQ(other.start_tcp("", 8870), -2);
  EXPECT_EQ(other.start_tcp("not an address", 8870), -2);
  // The first server still listens on this port, so the second cannot bind it and reports -2, as
  // for a bad address.
  EXPECT_EQ(other.start_tcp("127.0.0.1", server_->tcp_endpoint().port), -2);
  EXPECT_EQ(other.send_tcp(bytes("x")), -1);
}

}  // namespace
}  // namespace kelvane::mendro
