/*
 * Drives the address helpers, UdpSocket, TcpStream and TcpListener against the real kernel over
 * the loopback address. Sockets are opened on port 0 and then asked for local_endpoint(), so no
 * test depends on a fixed port being free. The wake tests for UDP and TCP share run_and_wake,
 * which puts a blocking call into its own thread and wakes it only once the kernel shows that
 * thread asleep. The TCP stream tests start from a connected pair made by their fixture, and
 * payloads come from pattern().
 */
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "loopback.h"
#include "platform/net_address.h"
#include "platform/tcp_socket.h"
#include "platform/udp_socket.h"

namespace kelvane::platform {
namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Byte i is i * 7 + seed, cut to 8 bits: pattern(3, 9) gives 9, 16, 23. As 7 is odd, the values
// repeat only after 256 bytes, so a lost or shifted piece shows up when the data is compared.
std::vector<std::byte> pattern(std::size_t size, unsigned seed = 0) {
  std::vector<std::byte> data(size);
  for (std::size_t i = 0; i < size; ++i)
    data[i] = std::byte((i * 7 + seed) & 0xff);
  return data;
}

// True once the thread sleeps in the kernel, so that a wake-up measured from
// here really ends a blocked wait.
bool wait_until_sleeping(pid_t tid) {
  const auto deadline = SteadyClock::now() + milliseconds(5000);
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
  while (SteadyClock::now() < deadline) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string stat = text.str();
    // The line reads "pid (name) state ...", and the name may itself hold spaces and parentheses.
    // Searching from the end finds the parenthesis that closes it; the state letter stands two
    // characters further on.
    const auto paren = stat.rfind(')');
    // The size check covers an empty text, as when the file could not be read. 'S' is an
    // interruptible sleep of whatever cause, so the thread must have nothing else to sleep on
    // before its blocking call.
    if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S') {
      return true;
    }
    std::this_thread::sleep_for(milliseconds(1));
  }
  return false;
}

// Runs `blocking` in a thread, wakes it once it is blocked, and returns its
// result and the time from the wake call to its return.
template <typename Blocking>
auto run_and_wake(Blocking blocking, const std::function<void()>& wake) {
  // 0 stands for "not started yet", since no Linux thread has that id.
  std::atomic<pid_t> tid{0};
  // The result type must be default-constructible. This and `returned` need no lock: the thread
  // writes them, and they are read only after join().
  decltype(blocking()) result{};
  SteadyClock::time_point returned;
  std::thread thread([&] {
    tid = ::gettid();
    result = blocking();
    returned = SteadyClock::now();
  });
  while (tid == 0)
    std::this_thread::yield();
  // A failure here must not leave the function early: the thread still has to be woken and joined,
  // because it holds references to these locals.
  EXPECT_TRUE(wait_until_sleeping(tid));
  // Taken before the call, so the measured time includes wake() itself.
  const auto woken_at = SteadyClock::now();
  wake();
  thread.join();
  return std::pair{result, returned - woken_at};
}

// ---- addresses ----

struct ParseCase {
  // An empty `address` means that the text must be refused.
  std::string_view text;
  std::optional<std::uint32_t> address;
};

TEST(NetAddress, ParseIpv4TakesStrictDottedTextOnly) {
  using namespace std::string_view_literals;
  const ParseCase cases[] = {
      {"0.0.0.0", 0},
      {"127.0.0.1", kLoopback},
      {"192.168.1.20", 0xc0a80114},
      {"255.255.255.255", 0xffffffff},
      {"", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1..3.4", std::nullopt},
      {"1.2.3.", std::nullopt},
      {"256.1.1.1", std::nullopt},
      {"1.2.3.1000", std::nullopt},
      {"1.2.3.-1", std::nullopt},
      {"01.2.3.4", std::nullopt},
      {"0x7f.0.0.1", std::nullopt},
      {" 1.2.3.4", std::nullopt},
      {"1.2.3.4 ", std::nullopt},
      {"1.2.3.4x", std::nullopt},
      {"1.2.3.4:80", std::nullopt},
      {"1.2.3.4\0"sv, std::nullopt},
      {"localhost", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const auto parsed = parse_ipv4(c.text);
    EXPECT_EQ(parsed, c.address);
    // With leading zeros refused, an address has just one accepted spelling, so printing it must
    // give back the very text that was parsed.
    if (parsed) {
      const Endpoint endpoint{*parsed, 0};
      EXPECT_EQ(endpoint.address_text(), c.text);
    }
  }
}

TEST(NetAddress, AllOf127IsLoopback) {
  const std::pair<std::uint32_t, bool> cases[] = {
      {0x7f000001, true},  {0x7f000000, true},  {0x7ffffffe, true}, {0x7effffff, false},
      {0x80000001, false}, {0x0a000001, false}, {0, false},
  };
  for (const auto& [address, loopback] : cases) {
    EXPECT_EQ(is_loopback(address), loopback) << Endpoint{address, 0}.address_text();
  }
}

TEST(NetAddress, UsableAddressTakesConfiguredAsItStandsElseFirstInterface) {
  EXPECT_EQ(usable_address("127.0.0.1"), kLoopback);
  EXPECT_EQ(usable_address("not an address"), std::nullopt);

  // The interfaces differ from machine to machine, so the choice is checked against this list
  // rather than a fixed address. Loopback is missing from the list, yet it is accepted above when
  // configured by name.
  const auto addresses = usable_ipv4_addresses();
  for (const auto address : addresses)
    EXPECT_FALSE(is_loopback(address));
  const auto chosen = usable_address("");
  if (addresses.empty()) {
    EXPECT_EQ(chosen, std::nullopt);
  } else {
    EXPECT_EQ(chosen, addresses.front());
  }
}

// ---- UDP ----

TEST(UdpSocket, RoundTripReportsSender) {
  UdpSocket a;
  UdpSocket b;
  // These calls return an error that is true on failure, so ASSERT_FALSE demands success.
  ASSERT_FALSE(a.open({kLoopback, 0}));
  ASSERT_FALSE(b.open({kLoopback, 0}));
  // Port 0 lets the kernel choose; the socket has to report the port it really got, or nobody
  // could send to it.
  ASSERT_NE(a.local_endpoint().port, 0);

  const auto ping = pattern(5);
  ASSERT_FALSE(a.send_to(ping, b.local_endpoint()));
  std::array<std::byte, 64> buffer{};
  const auto got = b.receive(buffer, 2000);
  ASSERT_EQ(got.status, UdpSocket::RecvStatus::kData);
  EXPECT_EQ(got.from, a.local_endpoint());
  EXPECT_EQ(std::vector(buffer.begin(), buffer.begin() + got.size), ping);

  // The reported sender is good for a reply.
  const auto pong = pattern(7, 1);
  ASSERT_FALSE(b.send_to(pong, got.from));
  const auto back = a.receive(buffer, 2000);
  ASSERT_EQ(back.status, UdpSocket::RecvStatus::kData);
  EXPECT_EQ(std::vector(buffer.begin(), buffer.begin() + back.size), pong);
}

TEST(UdpSocket, WakeEndsBlockedReceiveAndHoldsUntilCleared) {
  UdpSocket socket;
  ASSERT_FALSE(socket.open({kLoopback, 0}));
  std::array<std::byte, 64> buffer{};

  const auto [status, took] =
      run_and_wake([&] { return socket.receive(buffer, 5000).status; }, [&] { socket.wake(); });
  EXPECT_EQ(status, UdpSocket::RecvStatus::kWoken);
  // Far below the 5000 ms timeout, so a receive that merely ran out of time cannot pass.
  EXPECT_LT(took, milliseconds(200));

  // The receive that reported the wake did not use it up: this one ends at once without a second
  // wake().
  EXPECT_EQ(socket.receive(buffer, 5000).status, UdpSocket::RecvStatus::kWoken);
  socket.clear_wake();
  const auto start = SteadyClock::now();
  EXPECT_EQ(socket.receive(buffer, 50).status, UdpSocket::RecvStatus::kTimeout);
  // With the wake cleared, the receive waits out its full 50 ms again.
  EXPECT_GE(SteadyClock::now() - start, milliseconds(50));
}

TEST(UdpSocket, TakenPortFailsToBind) {
  UdpSocket first;
  ASSERT_FALSE(first.open({kLoopback, 0}));
  UdpSocket second;
  // `first` is still open here and holds the port; a failed open must leave the socket closed.
  EXPECT_EQ(second.open(first.local_endpoint()), std::errc::address_in_use);
  EXPECT_FALSE(second.is_open());
}

TEST(UdpSocket, LongDatagramIsCutToBuffer) {
  UdpSocket a;
  UdpSocket b;
  ASSERT_FALSE(a.open({kLoopback, 0}));
  ASSERT_FALSE(b.open({kLoopback, 0}));
  std::array<std::byte, 40> buffer{};

  const auto long_one = pattern(100);
  ASSERT_FALSE(a.send_to(long_one, b.local_endpoint()));
  const auto cut = b.receive(buffer, 2000);
  ASSERT_EQ(cut.status, UdpSocket::RecvStatus::kData);
  // The size is what was stored, 40, and not the 100 bytes that were sent.
  EXPECT_EQ(cut.size, buffer.size());
  EXPECT_EQ(std::vector(buffer.begin(), buffer.end()),
            std::vector(long_one.begin(), long_one.begin() + 40));

  // The cut-off rest is gone, not read as the next datagram.
  const auto short_one = pattern(3, 9);
  ASSERT_FALSE(a.send_to(short_one, b.local_endpoint()));
  const auto next = b.receive(buffer, 2000);
  ASSERT_EQ(next.status, UdpSocket::RecvStatus::kData);
  EXPECT_EQ(std::vector(buffer.begin(), buffer.begin() + next.size), short_one);
}

// A send that races a close goes out through its own socket or fails; it
// never reaches the socket that is handed the closed descriptor's number next.
TEST(UdpSocket, CloseDuringSendsNeverLeaksIntoTheNextSocket) {
  UdpSocket sink;
  ASSERT_FALSE(sink.open({kLoopback, 0}));
  const Endpoint to = sink.local_endpoint();
  const auto datagram = pattern(16);
  // Polls `done` for at most five seconds, so a stuck sender fails the test instead of hanging it.
  const auto within_deadline = [](const std::function<bool()>& done) {
    const auto deadline = SteadyClock::now() + milliseconds(5000);
    while (!done()) {
      if (SteadyClock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  };

  // Whether a send overlaps the close is up to the scheduler, so the race gets several rounds.
  for (int round = 0; round < 5; ++round) {
    UdpSocket closing;
    ASSERT_FALSE(closing.open({kLoopback, 0}));
    std::atomic<bool> stop{false};
    std::atomic<int> attempts{0};
    std::thread sender([&] {
      while (!stop) {
        (void)closing.send_to(datagram, to);
        ++attempts;
      }
    });
    // Ten finished sends show that the thread is well into its loop before the socket is closed
    // under it.
    const bool sending = within_deadline([&] { return attempts >= 10; });
    closing.close();
    // The kernel hands out the lowest free descriptor number, so this socket is likely to get the
    // one just closed.
    UdpSocket next;
    const bool reopened = !next.open({kLoopback, 0});
    const int after_close = attempts;
    // At most one send was under way when the count was read, so ten more prove that sends were
    // also tried after `next` was open.
    const bool went_on = within_deadline([&] { return attempts >= after_close + 10; });
    stop = true;
    sender.join();
    // Checked only after the join: an ASSERT returns from the test, and destroying a thread that
    // is still joinable ends the program.
    ASSERT_TRUE(sending && reopened && went_on);
    EXPECT_FALSE(closing.is_open());

    std::array<std::byte, 64> buffer{};
    // Empties the sink without waiting, which also readies it for the next round. `next` never
    // sends anything itself, so a datagram bearing its address must have come through a reused
    // descriptor.
    for (;;) {
      const auto got = sink.receive(buffer, 0);
      if (got.status != UdpSocket::RecvStatus::kData) break;
      ASSERT_NE(got.from, next.local_endpoint()) << "round " << round;
    }
  }
}

// ---- TCP ----

// Reads exactly `size` bytes or stops at the first status other than kData.
std::vector<std::byte> receive_exactly(TcpStream& stream, std::size_t size) {
  std::vector<std::byte> data(size);
  std::size_t have = 0;
  while (have < size) {
    // TCP keeps no message borders, so each read continues behind what is already there. The 5000
    // ms apply to each read, not to the whole.
    const auto got = stream.receive(std::span(data).subspan(have), 5000);
    if (got.status != TcpStream::RecvStatus::kData) break;
    have += got.size;
  }
  // Cut to what came, so that a short read shows as a wrong size and not as trailing zeros.
  data.resize(have);
  return data;
}

// Gives each test a connected pair, `client` and `server`. Connecting before accepting works in a
// single thread because the kernel completes the handshake for a listening socket and queues the
// connection.
class TcpStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(listener.listen({kLoopback, 0}));
    ASSERT_FALSE(client.connect(listener.local_endpoint(), 2000));
    auto accepted = listener.accept(2000);
    ASSERT_EQ(accepted.status, TcpListener::AcceptStatus::kAccepted);
    server = std::move(accepted.stream);
  }

  TcpListener listener;
  TcpStream client;
  TcpStream server;
};

TEST_F(TcpStreamTest, EchoArrivesWholeAndCloseIsReported) {
  EXPECT_EQ(client.peer_endpoint(), listener.local_endpoint());
  std::array<std::byte, 16> small{};
  // Silence on an open connection is a timeout; kClosed is kept for the peer's close, checked at
  // the end.
  EXPECT_EQ(server.receive(small, 0).status, TcpStream::RecvStatus::kTimeout);

  const auto message = pattern(300);
  ASSERT_FALSE(client.send_all(message, 2000));
  const auto at_server = receive_exactly(server, message.size());
  EXPECT_EQ(at_server, message);
  ASSERT_FALSE(server.send_all(at_server, 2000));
  EXPECT_EQ(receive_exactly(client, message.size()), message);

  client.close();
  EXPECT_EQ(server.receive(small, 2000).status, TcpStream::RecvStatus::kClosed);
}

TEST_F(TcpStreamTest, SendAllWaitsForRoomUntilEverythingIsSent) {
  const auto data = pattern(16 * 1024 * 1024, 3);
  std::vector<std::byte> received;
  // 16 MiB is meant to exceed what the socket buffers take, so the reader has to run alongside
  // send_all. `received` may be looked at only after the join.
  std::thread reader([&] { received = receive_exactly(server, data.size()); });
  EXPECT_FALSE(client.send_all(data, 10000));
  reader.join();
  EXPECT_TRUE(received == data);
}

TEST_F(TcpStreamTest, SendAllTimesOutWhenPeerDoesNotRead) {
  const auto data = pattern(64 * 1024 * 1024);
  // Nobody reads from `server`, so sending stalls once the kernel's buffers are full, and the 100
  // ms limit has to end it.
  EXPECT_EQ(client.send_all(data, 100), std::errc::timed_out);
}

// Writing to a broken connection raises SIGPIPE by default, which would kill the whole test
// program; reaching the end of this test is part of the check.
TEST_F(TcpStreamTest, SendAfterPeerResetFailsWithoutSignal) {
  const linger reset{1, 0};  // close() then sends a reset
  ASSERT_EQ(::setsockopt(server.native_handle(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
  server.close();

  const auto data = pattern(300);
  std::error_code error;
  // A send can still succeed before the reset has arrived, so it is repeated until one fails or
  // the time is up.
  for (const auto deadline = SteadyClock::now() + milliseconds(5000);
       !error && SteadyClock::now() < deadline;) {
    error = client.send_all(data, 1000);
  }
  EXPECT_TRUE(error);
  // The first failure reports the reset; sends after it meet a broken pipe.
  EXPECT_TRUE(client.send_all(data, 1000));
  std::array<std::byte, 16> buffer{};
  const auto status = client.receive(buffer, 2000).status;
  EXPECT_TRUE(status == TcpStream::RecvStatus::kError || status == TcpStream::RecvStatus::kClosed);
}

TEST(TcpListener, ConnectToClosedPortIsRefused) {
  TcpListener listener;
  ASSERT_FALSE(listener.listen({kLoopback, 0}));
  const auto endpoint = listener.local_endpoint();
  // Listening and then closing yields a port number on which nobody listens any more.
  listener.close();
  TcpStream stream;
  EXPECT_EQ(stream.connect(endpoint, 2000), std::errc::connection_refused);
  EXPECT_FALSE(stream.is_open());
}

TEST(TcpListener, WakeEndsBlockedAccept) {
  TcpListener listener;
  ASSERT_FALSE(listener.listen({kLoopback, 0}));
  const auto [status, took] =
      run_and_wake([&] { return listener.accept(5000).status; }, [&] { listener.wake(); });
  EXPECT_EQ(status, TcpListener::AcceptStatus::kWoken);
  EXPECT_LT(took, milliseconds(200));
}

}  // namespace
}  // namespace kelvane::platform
