// The TCP control protocol driving the engine's real recording routines
// (on the scripted device) through Mendro's TCP link on 127.0.0.1.
#include <array>
#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/engine/engine_recording_control.h"
#include "core/engine/remote_control.h"
#include "counting_link.h"
#include "engine_fixture.h"
#include "loopback.h"
#include "mendro.h"
#include "platform/tcp_socket.h"

namespace kelvane::core {
namespace {

using namespace std::chrono_literals;

constexpr int kEngineDeadlineMs = 5000;

// Puts a real TCP peer on one end and the engine's RemoteControl on the other. A command goes out
// through Send, which also polls the engine, and the answer comes back through Reply.
class RemoteEngineTest : public testing::EngineTest {
 protected:
  // remote_ is built from control_ and link_, so it must stay declared after both.
  RemoteEngineTest() : control_(ctx_), remote_(state_, link_, control_, clock_) {}

  void SetUp() override {
    StartDevices();
    {
      // Port 0 lets the system choose a free port. The probe closes at the end of this block,
      // which frees the port before the message server binds it.
      platform::TcpListener probe;
      ASSERT_FALSE(probe.listen({kLoopback, 0}));
      port_ = probe.local_endpoint().port;
    }
    Settings([this](core::Settings& s) {
      s.TcpMsgServer.RunEnable = true;
      s.TcpMsgServer.LocalIP = "127.0.0.1";
      s.TcpMsgServer.LocalPort = port_;
    });
    Channel(2, [](AChanInfo& ch) { ch.StartMode = start_mode::kManual; });
    ASSERT_EQ(msgsrv_init(0), 0);
    ASSERT_EQ(msgsrv_starttcpserver("127.0.0.1", port_), 0);
    ASSERT_FALSE(peer_.connect({kLoopback, port_}, kEngineDeadlineMs));
  }
  void TearDown() override {
    msgsrv_stoptcpserver(1);
    msgsrv_release();
  }

  // Sends a command and polls until the engine has taken it.
  void Send(std::string_view command) {
    // The name is padded with spaces to 20 bytes, so the command starts at offset 20: "1003" makes
    // a message of 24 bytes.
    std::string text = "qormazu";
    text.resize(20, ' ');
    text += command;
    // Counted before the send, so the loop waits for this command and not for an earlier one.
    const int taken = link_.messages_taken;
    ASSERT_FALSE(peer_.send_all(std::as_bytes(std::span(text.data(), text.size())), 1000));
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kEngineDeadlineMs);
    while (link_.messages_taken == taken && std::chrono::steady_clock::now() < deadline)
      remote_.PollMessageServer();
    // Tells a taken command from a loop that ran into its deadline. A failure here leaves Send
    // only; the test body goes on.
    ASSERT_GT(link_.messages_taken, taken);
  }

  // The next reply on the peer's connection.
  std::string Reply() {
    std::array<std::byte, 256> buffer;
    auto got = peer_.receive(buffer, kEngineDeadlineMs);
    if (got.status != platform::TcpStream::RecvStatus::kData) return "<none>";
    return std::string(reinterpret_cast<const char*>(buffer.data()), got.size);
  }

  platform::TcpStream peer_;
  EngineRecordingControl control_;
  testing::CountingLink link_;
  RemoteControl remote_;
  std::uint16_t port_ = 0;
};

TEST_F(RemoteEngineTest, StartedFileKeepsTheNameThePeerWasGiven) {
  Send("1003");
  ASSERT_EQ(Ch(2).RecState, 2);
  const std::string file = std::filesystem::path(Ch(2).WaveFullPath).filename().string();
  EXPECT_EQ(Reply(), "2003" + file);
  EXPECT_TRUE(Ch(2).StartedByTcp);
  EXPECT_EQ(device_.calls_named("record").size(), 1u);

  // A number on the line would rename any other recording at its end.
  Channel(2, [](AChanInfo& ch) { ch.Dialled = "5550100"; });
  // The clock moves only by hand, so the elapsed time is exact: 10 s gives the reply "1003" +
  // "10", and one more second gives the stored "00:00:11".
  clock_.set_now(clock_.now() + 10s);
  Send("3003");
  EXPECT_EQ(Reply(), "100310");
  clock_.set_now(clock_.now() + 1s);
  Send("2003");
  ASSERT_EQ(store_.rows.size(), 1u);
  // The row must carry the name sent in the first reply, although the channel has had a dialled
  // number since.
  EXPECT_EQ(std::filesystem::path(store_.rows[0].WaveFilePath).filename().string(), file);
  EXPECT_EQ(store_.rows[0].DuringTime, "00:00:11");
  EXPECT_EQ(store_.rows[0].DTMF, "5550100");
  EXPECT_EQ(device_.calls_named("terminate").size(), 1u);
  EXPECT_EQ(Ch(2).RecState, 1);
  EXPECT_FALSE(Ch(2).StartedByTcp);
  Send("3003");  // the stop answered nothing: this is the next reply
  EXPECT_EQ(Reply(), "10030");
}

TEST_F(RemoteEngineTest, RefusedStartSendsNothingAndMarksNothing) {
  // Makes the scripted device refuse to record, so the start command is taken but no recording
  // begins.
  device_.record_result = -1;
  Send("1003");
  EXPECT_EQ(Ch(2).RecState, 1);
  EXPECT_FALSE(Ch(2).StartedByTcp);
  Send("3003");
  // Replies arrive in order on the one connection, so an answer to the refused start would be read
  // here first. With no recording the elapsed time is 0.
  EXPECT_EQ(Reply(), "10030");
}

}  // namespace
}  // namespace kelvane::core
