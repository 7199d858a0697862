// Remote recording control over a real message-server link: Mendro's TCP
// listener and UDP server on 127.0.0.1, a TCP peer and a message client.
#include "core/engine/remote_control.h"

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/devices/mendro_link.h"
#include "core/engine/recording_control.h"
#include "core/state/core_state.h"
#include "counting_link.h"
#include "loopback.h"
#include "mendro.h"
#include "msg_client.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "platform/tcp_socket.h"
#include "platform/udp_socket.h"
#include "temp_home.h"

namespace kelvane::core {
namespace {

using namespace std::chrono_literals;
using testing::CountingLink;
using testing::TempHome;

constexpr int kDeadlineMs = 5000;

// Starts and stops recordings in the channel table as the engine would.
class FakeRecording final : public RecordingControl {
 public:
  FakeRecording(CoreState& state, const platform::Clock& clock) : state_(state), clock_(clock) {}

  bool Start(int c) override {
    // Noted before the refusal, so a refused start still shows in starts. The file name below is
    // fixed to noon of 2026-06-15, the fixture's starting time, however far the clock has moved.
    starts.push_back(c);
    if (refuse) return false;
    state_.UpdateChannel(c, [&](AChanInfo& ch) {
      ch.RecState = rec_state::kRecording;
      ch.RecStartTime = clock_.now();
      ch.WaveFullPath = "/rec/20260615/" + std::to_string(c + 1) + "_20260615_120000_U.wav";
    });
    return true;
  }
  // Does not check whether the channel records, so a stop that should have been held back shows up
  // in stops.
  void Stop(int c) override {
    stops.push_back(c);
    state_.UpdateChannel(c, [](AChanInfo& ch) {
      ch.RecState = rec_state::kFree;
      ch.WaveFullPath.clear();
      ch.StartedByTcp = false;
    });
  }
  void NotifyBoard(int board, int c) override { notices.emplace_back(board, c); }

  bool refuse = false;
  std::vector<int> starts;
  std::vector<int> stops;
  std::vector<std::pair<int, int>> notices;

 private:
  CoreState& state_;
  const platform::Clock& clock_;
};

// Binding port 0 lets the system pick a free port, whose number is read back. The socket is local
// to the function, which leaves the port for the library to bind. TCP and UDP ports are separate,
// hence one version for each.
template <typename Socket>
std::uint16_t FreePort();
template <>
std::uint16_t FreePort<platform::TcpListener>() {
  platform::TcpListener s;
  EXPECT_FALSE(s.listen({kLoopback, 0}));
  return s.local_endpoint().port;
}
template <>
std::uint16_t FreePort<platform::UdpSocket>() {
  platform::UdpSocket s;
  EXPECT_FALSE(s.open({kLoopback, 0}));
  return s.local_endpoint().port;
}

// Puts RemoteControl between the real library and a fake recorder. The msgsrv calls take no
// handle, so the library's state is shared by the whole process, and TearDown has to release what
// SetUp started. Channels count from 0 in the code and from 1 in TCP commands: kManual is sent as
// 003.
class RemoteControlTest : public ::testing::Test {
 protected:
  static constexpr int kManual = 2;   // channel 3: start mode 3
  static constexpr int kVoltage = 5;  // channel 6: start mode 0
  static constexpr int kRemote = 3;   // channel 4: start mode 4

  RemoteControlTest()
      : clock_(0, std::chrono::sys_days(std::chrono::year(2026) / 6 / 15) + 12h),
        secrets_(home_.path() / "key" / "secret.key"),
        state_(home_.path() / "home", secrets_, clock_),
        recording_(state_, clock_),
        remote_(state_, link_, recording_, clock_) {}

  void SetUp() override {
    ASSERT_FALSE(state_.InitGlobals());
    tcp_port_ = FreePort<platform::TcpListener>();
    udp_port_ = FreePort<platform::UdpSocket>();
    state_.SystemSettings.update([this](Settings& s) {
      s.MsgServer.RunEnable = true;
      s.TcpMsgServer.RunEnable = true;
      s.TcpMsgServer.LocalIP = "127.0.0.1";
      s.TcpMsgServer.LocalPort = tcp_port_;
    });
    state_.ChannelTable.ChannelCount = 8;
    // All channels become manual first; the two special ones are changed afterwards, or this loop
    // would undo them.
    for (int c = 0; c < 8; ++c)
      state_.UpdateChannel(c, [](AChanInfo& ch) { ch.StartMode = start_mode::kManual; });
    state_.UpdateChannel(kVoltage, [](AChanInfo& ch) { ch.StartMode = start_mode::kVoltage; });
    state_.UpdateChannel(kRemote, [](AChanInfo& ch) {
      ch.StartMode = start_mode::kVoiceRemote;
      // Board 1 lets the notices show that the channel's own board is passed on, not a default 0.
      ch.BoardIndex = 1;
    });
    ASSERT_EQ(msgsrv_init(0), 0);
    ASSERT_EQ(msgsrv_set_chancount(8, 0), 0);
    ASSERT_EQ(msgsrv_set_authcode(kRemote, "4444"), 0);
    ASSERT_EQ(msgsrv_set_authcode(kVoltage, "6666"), 0);
    ASSERT_EQ(msgsrv_starttcpserver("127.0.0.1", tcp_port_), 0);
    ASSERT_EQ(msgsrv_startudpserver("127.0.0.1", udp_port_), 0);
  }

  void TearDown() override {
    msgsrv_stopudpserver(1);
    msgsrv_stoptcpserver(1);
    msgsrv_release();
  }

  // Runs the engine's poll until `done` holds.
  template <typename F>
  bool PollUntil(F&& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (std::chrono::steady_clock::now() < deadline) {
      // The engine takes messages only through this call, so a test that merely waited would see
      // no effect.
      remote_.PollMessageServer();
      if (done()) return true;
      std::this_thread::yield();
    }
    return false;
  }

  platform::TcpStream ConnectPeer() {
    platform::TcpStream peer;
    EXPECT_FALSE(peer.connect({kLoopback, tcp_port_}, kDeadlineMs));
    return peer;
  }

  // Builds the command layout: the word padded with spaces to 20 bytes, the command character at
  // offset 20 and three channel digits from offset 21, 24 bytes in all.
  static std::string Command(std::string_view word, char command, std::string_view channel) {
    std::string text(word);
    text.resize(20, ' ');
    return text + command + std::string(channel);
  }

  // Sends one receive's worth of bytes and polls until the message is handled.
  void Send(platform::TcpStream& peer, std::string_view bytes) {
    // Read before sending, so the new message is sure to raise it. Waiting for it also keeps two
    // commands from arriving in one receive, where the bytes after the first 24 are ignored.
    const int taken = link_.messages_taken;
    ASSERT_FALSE(peer.send_all(std::as_bytes(std::span(bytes.data(), bytes.size())), 1000));
    ASSERT_TRUE(PollUntil([&] { return link_.messages_taken > taken; }));
  }

  // The next reply on `peer` (the engine is polled meanwhile).
  std::string Reply(platform::TcpStream& peer) {
    std::array<std::byte, 256> buffer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (std::chrono::steady_clock::now() < deadline) {
      remote_.PollMessageServer();
      // Waits only 10 ms, so that the loop soon polls again; without polling no reply would be
      // produced. A status other than data or timeout is returned as closed, while none means the
      // deadline passed.
      auto got = peer.receive(buffer, 10);
      if (got.status == platform::TcpStream::RecvStatus::kData)
        return std::string(reinterpret_cast<const char*>(buffer.data()), got.size);
      if (got.status != platform::TcpStream::RecvStatus::kTimeout) return "<closed>";
    }
    return "<none>";
  }

  AChanInfo Channel(int c) { return *state_.CopyChannel(c); }

  // Members are built in this order: the state needs the folder, secrets and clock, and the remote
  // control needs the state, link and recorder. Keep each declaration below those it uses.
  TempHome home_;
  platform::ManualClock clock_;
  platform::SecretBox secrets_;
  CoreState state_;
  CountingLink link_;
  FakeRecording recording_;
  RemoteControl remote_;
  std::uint16_t tcp_port_ = 0;
  std::uint16_t udp_port_ = 0;
};

TEST_F(RemoteControlTest, TcpStartQueryAndStop) {
  auto peer = ConnectPeer();
  Send(peer, Command("qormazu", '1', "003") + "tail is ignored");
  // A start is answered with 2, the three channel digits and the file name without its folder; the
  // 3 after 2003 already belongs to the name.
  EXPECT_EQ(Reply(peer),
            "2003"
            "3_20260615_120000_U.wav");
  EXPECT_EQ(recording_.starts, std::vector<int>{kManual});
  EXPECT_TRUE(Channel(kManual).StartedByTcp);

  // A start of a channel that already records does nothing; the query tells
  // the seconds so far, and a recording longer than a day only its time of day.
  Send(peer, Command("qormazu", '1', "003"));
  clock_.set_now(clock_.now() + 65s);
  // Spaces and a tab around the word are trimmed. The reply 100365 reads as 1, channel 003 and 65
  // seconds.
  Send(peer, Command("  qormazu\t", '3', "003"));
  EXPECT_EQ(Reply(peer), "100365");
  clock_.set_now(clock_.now() + 24h);
  Send(peer, Command("qormazu", '3', "003"));
  EXPECT_EQ(Reply(peer), "100365");
  EXPECT_EQ(recording_.starts.size(), 1u);

  Send(peer, Command("qormazu", '2', "003"));
  EXPECT_EQ(recording_.stops, std::vector<int>{kManual});
  EXPECT_TRUE(recording_.notices.empty());
  Send(peer, Command("qormazu", '3', "003"));  // the stop sent nothing: this reply is next
  EXPECT_EQ(Reply(peer), "10030");
}

TEST_F(RemoteControlTest, TcpCommandsThatDoNothing) {
  auto peer = ConnectPeer();
  // All of these go over one connection, so none of them may drop it. Cut to 23 bytes, a command
  // lacks its last channel digit.
  const std::string cases[] = {
      Command("qormazu", '1', "000"),
      Command("qormazu", '1', "abc"),
      Command("qormazu", '1', "961"),
      Command("qormazu", '1', "009"),  // beyond the channels in use
      Command("qormazu", '1', "006"),  // voltage control, not manual
      Command("qormazu", '2', "003"),  // not recording
      Command("qormazu", '7', "003"),
      Command("qormazu", '1', "003").substr(0, 23),
      std::string("qormazu\0             1003", 24),  // the text ends at the zero byte
  };
  for (const std::string& bytes : cases)
    Send(peer, bytes);
  recording_.refuse = true;
  Send(peer, Command("qormazu", '1', "003"));  // the device refuses: no reply
  // The single start is the refused one, which shows that none of the cases above reached Start.
  EXPECT_EQ(recording_.starts, std::vector<int>{kManual});
  EXPECT_FALSE(Channel(kManual).StartedByTcp);
  EXPECT_TRUE(recording_.stops.empty());
  EXPECT_EQ(link_.restarts, 0);
  // Nothing was answered: the first reply is the one to this query.
  Send(peer, Command("qormazu", '3', "005"));
  EXPECT_EQ(Reply(peer), "10050");
}

TEST_F(RemoteControlTest, WrongAccessWordDropsTheConnection) {
  // The word must match whole and in case: wrong capitals, a letter missing and a letter too many
  // each cost one restart.
  for (const std::string_view word : {"QORMAZU", "qormaz", "qormazux"}) {
    auto peer = ConnectPeer();
    Send(peer, Command(word, '1', "003"));
    EXPECT_EQ(Reply(peer), "<closed>") << word;
  }
  EXPECT_EQ(link_.restarts, 3);
  EXPECT_TRUE(recording_.starts.empty());
  // The listener is back for the next peer.
  auto peer = ConnectPeer();
  Send(peer, Command("qormazu", '1', "003"));
  EXPECT_EQ(Reply(peer), "20033_20260615_120000_U.wav");
}

TEST_F(RemoteControlTest, ConfiguredAccessWordReplacesTheBuiltInOne) {
  // Changed after the server was started, yet it holds for the commands below. The built-in word
  // then fails even on a connection that has just been answered.
  state_.SystemSettings.update([](Settings& s) { s.TcpMsgServer.AccessWord = "Other-Word"; });
  auto peer = ConnectPeer();
  Send(peer, Command("Other-Word", '3', "001"));
  EXPECT_EQ(Reply(peer), "10010");
  Send(peer, Command("qormazu", '3', "001"));
  EXPECT_EQ(Reply(peer), "<closed>");
}

TEST_F(RemoteControlTest, NoPollingWhileBothListenersAreOff) {
  state_.SystemSettings.update([](Settings& s) {
    s.MsgServer.RunEnable = false;
    s.TcpMsgServer.RunEnable = false;
  });
  auto peer = ConnectPeer();
  const std::string command = Command("qormazu", '3', "001");
  // Sent without the Send helper, which would wait for a message that must not be taken here.
  ASSERT_FALSE(peer.send_all(std::as_bytes(std::span(command.data(), command.size())), 1000));
  // The event stays queued in the library until the poll is allowed again.
  msgsrv_event e{};
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  int taken_events = 0;
  // The engine's poll and a direct read alternate: had the poll taken either event, the direct
  // reads could not reach two.
  while (taken_events < 2 && std::chrono::steady_clock::now() < deadline) {
    remote_.PollMessageServer();
    if (msgsrv_get_event_async(&e) == 0) ++taken_events;  // connected, then data
  }
  EXPECT_EQ(taken_events, 2);
  EXPECT_EQ(link_.messages_taken, 0);
}

// A client payload: type, then the flagged caller, callee and note fields.
std::vector<std::uint8_t> Payload(int type, std::optional<std::string> caller,
                                  std::optional<std::string> callee,
                                  std::optional<std::string> note) {
  // The caller's flag is at 10 with its text at 11 to 49, the callee's at 50 with 51 to 89, the
  // note's at 90 with 91 to 255. A missing field leaves its flag 0, unlike a field sent empty. A
  // text that fills its slot has no zero byte inside it.
  std::vector<std::uint8_t> d(256, 0);
  d[0] = static_cast<std::uint8_t>(type);
  auto put = [&d](std::size_t flag_at, std::size_t at, std::size_t size,
                  const std::optional<std::string>& text) {
    if (!text) return;
    d[flag_at] = 1;
    std::memcpy(&d[at], text->data(), std::min(size, text->size()));
  };
  put(10, 11, 39, caller);
  put(50, 51, 39, callee);
  put(90, 91, 165, note);
  return d;
}

class MessageClientTest : public RemoteControlTest {
 protected:
  void SetUp() override {
    RemoteControlTest::SetUp();
    // Made only after the base SetUp, when the server listens and its port is known; this is why
    // client_ is optional.
    client_.emplace(platform::Endpoint{kLoopback, udp_port_});
    client_->login(kRemote, "4444");
    ASSERT_TRUE(PollUntil([&] { return !Channel(kRemote).ClientIP.empty(); }));
    EXPECT_EQ(Channel(kRemote).ClientIP, "127.0.0.1");
    EXPECT_EQ(Channel(kRemote).ClientPort, client_->local().port);
  }

  void Message(int channel, const std::vector<std::uint8_t>& data, int length = 256) {
    const int taken = link_.messages_taken;
    client_->message(channel, data, length, 1);
    ASSERT_TRUE(PollUntil([&] { return link_.messages_taken > taken; }));
  }

  std::optional<kelvane::testing::MsgClient> client_;
};

TEST_F(MessageClientTest, StartSetInformationAndStop) {
  Message(kRemote, Payload(1, {}, {}, {}));
  EXPECT_EQ(recording_.starts, std::vector<int>{kRemote});
  Message(kRemote, Payload(2, " 5550100 ", "800", " first note "));
  AChanInfo ch = Channel(kRemote);
  EXPECT_EQ(ch.CallerID, "5550100");
  EXPECT_EQ(ch.Dialled, "800");
  EXPECT_EQ(ch.Note, "first note");

  // A 25-digit caller and an empty callee leave theirs; an empty note is taken.
  Message(kRemote, Payload(2, std::string(25, '9'), "", ""));
  ch = Channel(kRemote);
  EXPECT_EQ(ch.CallerID, "5550100");
  EXPECT_EQ(ch.Dialled, "800");
  EXPECT_EQ(ch.Note, "");
  // Unterminated fields end with their slots: the caller does not run into
  // the callee's flag, the note is cut at 165 bytes and then too long.
  Message(kRemote, Payload(2, std::string(39, '1'), "12345678901234567890", std::string(165, 'n')));
  ch = Channel(kRemote);
  EXPECT_EQ(ch.CallerID, "5550100");
  EXPECT_EQ(ch.Dialled, "12345678901234567890");
  EXPECT_EQ(ch.Note, "");
  Message(kRemote, Payload(2, {}, {}, "kept"));
  // Length 90 covers indexes 0 to 89 and the flag is at 90, so the earlier note stays.
  Message(kRemote, Payload(2, {}, {}, "zzz"), 90);  // the note flag lies beyond the length
  EXPECT_EQ(Channel(kRemote).Note, "kept");
  // The flag is set but the first text byte is zero, so this counts as an empty note and replaces
  // the kept one.
  Message(kRemote, Payload(2, {}, {}, std::string(16, '\0') + "x"));  // the note ends at once
  EXPECT_EQ(Channel(kRemote).Note, "");

  Message(kRemote, Payload(3, "777", {}, "电话备注"));
  EXPECT_EQ(recording_.stops, std::vector<int>{kRemote});
  // One start, six information messages and one stop gave two notices, so the information messages
  // did not each send one.
  EXPECT_EQ(recording_.notices, (std::vector<std::pair<int, int>>{{1, kRemote}, {1, kRemote}}));
  EXPECT_EQ(Channel(kRemote).Note, "电话备注");
  EXPECT_EQ(Channel(kRemote).CallerID, "777");

  Message(kRemote, Payload(4, {}, {}, {}));  // not recording any more
  Message(kRemote, Payload(1, {}, {}, {}));
  Message(kRemote, Payload(4, {}, {}, {}));
  EXPECT_EQ(recording_.starts, (std::vector<int>{kRemote, kRemote}));
  // One stop came from type 3 and one from the last type 4; the type 4 sent while idle added none.
  EXPECT_EQ(recording_.stops, (std::vector<int>{kRemote, kRemote}));
}

TEST_F(MessageClientTest, OnlyLinesInRemoteControlModeObey) {
  kelvane::testing::MsgClient other({kLoopback, udp_port_});
  other.login(kVoltage, "6666");
  ASSERT_TRUE(PollUntil([&] { return !Channel(kVoltage).ClientIP.empty(); }));
  // The login is accepted in voltage control too; only the start is passed over. Waiting until the
  // message is taken rules out that the list is empty merely because the check came early.
  const int taken = link_.messages_taken;
  other.message(kVoltage, Payload(1, {}, {}, {}), 256, 1);
  ASSERT_TRUE(PollUntil([&] { return link_.messages_taken > taken; }));
  EXPECT_TRUE(recording_.starts.empty());

  // Logging out clears the client's address.
  client_->logout(kRemote);
  EXPECT_TRUE(PollUntil([&] { return Channel(kRemote).ClientIP.empty(); }));
  EXPECT_EQ(Channel(kRemote).ClientPort, 0);
}

}  // namespace
}  // namespace kelvane::core
