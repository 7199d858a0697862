/*
 * Checks how queued commands leave the per-board rings as UDP datagrams, using real sockets on
 * 127.0.0.1. A test queues commands, lets the sender run one pass or its own thread, and then
 * reads what arrived at a fake box and what the transport noted. Each board's table entry must
 * hold the address and port of its fake box before anything is sent. Large data takes another way:
 * it skips the rings and goes out within the call.
 */
#include "commands/command_sender.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "base/lib_logger.h"
#include "base/tables.h"
#include "commands/box_commands.h"
#include "commands/command_rings.h"
#include "commands/pc_command.h"
#include "platform/udp_socket.h"
#include "temp_dir.h"

namespace kelvane::tavolink {
namespace {

using testing_support::read_logs;
using testing_support::TempDir;

constexpr std::uint32_t kLoopback = 0x7f000001;

// Stands in for the link's board sockets: one real socket on 127.0.0.1 that
// also notes where each datagram went.
class LoopbackTransport : public BoardTransport {
 public:
  // Port 0 lets the system pick a free port. open() gives an error code, so false means success.
  LoopbackTransport() { EXPECT_FALSE(socket_.open({kLoopback, 0})); }

  std::error_code send(int board, std::span<const std::byte> data,
                       const platform::Endpoint& to) override {
    {
      // The sender thread may be in here while the test calls sent(). The datagram is noted before
      // it goes out, so a failed send is listed too.
      std::lock_guard guard(lock_);
      sent_.push_back({board, to, data.size()});
    }
    return socket_.send_to(data, to);
  }

  struct Sent {
    int board;
    platform::Endpoint to;
    std::size_t size;
  };
  std::vector<Sent> sent() {
    std::lock_guard guard(lock_);
    return sent_;
  }

 private:
  platform::UdpSocket socket_;
  std::mutex lock_;
  std::vector<Sent> sent_;
};

// The box's side: a socket on 127.0.0.1 that collects commands.
class FakeBox {
 public:
  FakeBox() { EXPECT_FALSE(socket_.open({kLoopback, 0})); }
  std::uint16_t port() const { return socket_.local_endpoint().port; }

  // Waits (up to a deadline) until `total` commands have arrived.
  bool wait_for(std::size_t total) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (received_.size() < total && std::chrono::steady_clock::now() < deadline) {
      pc_command cmd;
      // The short wait of 50 ms lets the loop look at its deadline again when nothing arrives.
      const auto r = socket_.receive(cmd.bytes, 50);
      if (r.status == platform::UdpSocket::RecvStatus::kData && r.size == pc_command::kSize) {
        received_.push_back(cmd);
      }
    }
    return received_.size() >= total;
  }
  const std::vector<pc_command>& received() const { return received_; }

 private:
  platform::UdpSocket socket_;
  std::vector<pc_command> received_;
};

// The first parameter is stored low byte first: bytes 0x27 0x00 give 39.
int param1(const pc_command& cmd) {
  return static_cast<int>(cmd.bytes[8]) | (static_cast<int>(cmd.bytes[9]) << 8);
}

class TavoCommandSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logger.configure(dir.path(), kLogDebug);
    tables->reset();
    for (int b = 0; b < 2; ++b) {
      tables->boards[b].channel_count = 4;
      // Board 0 has channels 0 to 3 and board 1 has 4 to 7.
      tables->boards[b].first_channel = 4 * b;
      tables->boards[b].current_address.set("127.0.0.1");
    }
    tables->boards[0].box_port = box0.port();
    tables->boards[1].box_port = box1.port();
    tables->board_count = 2;
    tables->number_channels();
    sender.set_transport(&transport);
  }
  // Ends the thread while the members it uses still exist; it also runs for tests that never
  // started one.
  void TearDown() override { sender.stop(-1); }

  void queue_numbered(int board, int count) {
    for (int i = 0; i < count; ++i) {
      // The running number i ends up in the first parameter, which lets the tests check the order
      // of arrival.
      const pc_command cmd = build_read_sms(0, i);
      ASSERT_EQ(rings->queue_pc_command(board, &cmd), 0);
    }
  }

  TempDir dir;
  lib_logger logger;
  std::unique_ptr<Tables> tables = std::make_unique<Tables>();
  std::unique_ptr<CommandRings> rings = std::make_unique<CommandRings>(logger);
  LoopbackTransport transport;
  FakeBox box0;
  FakeBox box1;
  // Declared last and so destroyed first, as it refers to the rings, the tables and the logger.
  CommandSender sender{*rings, *tables, logger};
};

TEST_F(TavoCommandSenderTest, TwentyCommandsGoOutAsNineNineAndTwo) {
  queue_numbered(0, 20);
  queue_numbered(1, 3);

  // A pass takes at most 9 commands from each board's ring, so a long queue does not hold up the
  // other board: 9 of 20 and all 3 make 12, and 11 stay behind.
  EXPECT_EQ(sender.send_pass(), 9 + 3);
  ASSERT_TRUE(box0.wait_for(9));
  ASSERT_TRUE(box1.wait_for(3));
  EXPECT_EQ(rings->count(0), 11u);

  EXPECT_EQ(sender.send_pass(), 9);
  ASSERT_TRUE(box0.wait_for(18));
  EXPECT_EQ(rings->count(0), 2u);

  EXPECT_EQ(sender.send_pass(), 2);
  ASSERT_TRUE(box0.wait_for(20));
  EXPECT_EQ(sender.send_pass(), 0);

  // In order, and exactly the bytes that were queued.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(box0.received()[i].bytes, build_read_sms(0, i).bytes) << i;
  }
  EXPECT_EQ(param1(box1.received()[2]), 2);
}

TEST_F(TavoCommandSenderTest, TheSenderThreadDrainsTheRings) {
  sender.start();
  queue_numbered(0, 40);
  ASSERT_TRUE(box0.wait_for(40));
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(param1(box0.received()[i]), i);
  EXPECT_TRUE(sender.stop(-1));
}

TEST_F(TavoCommandSenderTest, CommandsForChannel32AndAboveAreNotSent) {
  const pc_command bad = make_pc_command(kCmdAnswer, 32, 0, 0);
  ASSERT_EQ(rings->queue_pc_command(0, &bad), 0);
  queue_numbered(0, 1);
  // The pass counts commands taken from the ring, not datagrams sent: 2 are taken, 1 goes out.
  EXPECT_EQ(sender.send_pass(), 2);
  ASSERT_TRUE(box0.wait_for(1));
  EXPECT_EQ(box0.received()[0].command(), kCmdReadSms);
  EXPECT_EQ(transport.sent().size(), 1u);
}

TEST_F(TavoCommandSenderTest, FailedSendsAreLoggedAndDropped) {
  tables->boards[1].current_address.set("");
  queue_numbered(1, 2);
  // A failed send still counts and is not queued again. The log numbers boards from 1, so index 1
  // appears as board2.
  EXPECT_EQ(sender.send_pass(), 2);
  EXPECT_EQ(rings->count(1), 0u);
  const std::string log = read_logs(dir.path());
  EXPECT_NE(log.find("[debug] board2 send pc command fail!\n"), std::string::npos) << log;
}

TEST_F(TavoCommandSenderTest, LargeDataGoesAtOnceToPort7000OfTheBox) {
  BoxCommands commands(*tables, *rings, sender);
  // Channel 5 lies in board 1's range. Five letters still make a datagram of 700 bytes.
  EXPECT_EQ(commands.send_speech(5, "hello"), 0);
  const auto sent = transport.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].board, 1);
  EXPECT_EQ(sent[0].to, (platform::Endpoint{kLoopback, 7000}));
  EXPECT_EQ(sent[0].size, 700u);

  const std::byte data[4] = {};
  // -1 is returned for a null pointer, -2 for a board outside the two configured.
  EXPECT_EQ(sender.send_largedata(0, nullptr, 4), -1);
  EXPECT_EQ(sender.send_largedata(2, data, 4), -2);
  EXPECT_EQ(sender.send_largedata(-1, data, 4), -2);

  tables->boards[0].current_address.set("");
  // The result is 0 even though the send fails; the log alone tells of it.
  EXPECT_EQ(sender.send_largedata(0, data, 4), 0);
  EXPECT_NE(read_logs(dir.path()).find("board1 send data fail!\n"), std::string::npos);
}

}  // namespace
}  // namespace kelvane::tavolink
