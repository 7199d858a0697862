// The box link against simulated boxes over UDP on 127/8, with a tick that
// moves only when a test says.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boxsim/simulator.h"
#include "control/caller_id_reads.h"
#include "link_harness.h"

namespace kelvane::tavolink {
namespace {

using namespace std::chrono_literals;
using boxsim::Box;
using boxsim::BoxConfig;
using boxsim::LoginAnswer;
using boxsim::Script;
using boxsim::Simulator;
using testing_support::LinkHarness;
using testing_support::mode1_config;
using testing_support::quiet_box;
namespace wire = boxsim::wire;

// Joins the simulated boxes to a library instance. The link threads run in real time while their
// timeouts follow the harness's tick, so the tests wait for a state or an event first and then
// move the tick.
class TavoLinkTest : public ::testing::Test {
 protected:
  // One box, mode 1, logged in.
  void start_one(BoxConfig config = quiet_box(), const std::string& extra = {}) {
    // The simulator must run before the configuration is written, because mode1_config copies the
    // address and port of each box. These calls return something false on success.
    ASSERT_FALSE(sim.add_box(std::move(config)));
    ASSERT_FALSE(sim.start());
    ASSERT_EQ(h.init(mode1_config(sim, extra)), 0);
    // Channels are closed after init. Tests that do without start_one wait only for network
    // events.
    for (int c = 0; c < h.instance.tables().channel_count; ++c)
      h.instance.open(c);
  }
  // Waits for both ends: the library's event and the box's own view of the login.
  void log_in() {
    ASSERT_TRUE(h.wait_event(TQEV_NETDEV_CONNECTED, 0));
    ASSERT_TRUE(box().wait_logged_in(true, 2s));
  }
  Box& box(std::size_t i = 0) { return sim.box(i); }
  board_entry& board(int b = 0) { return h.instance.tables().boards[b]; }
  // Polls, because the link's threads change the state on their own time.
  bool link_state_becomes(int state, int b = 0) {
    return LinkHarness::eventually([&] { return board(b).link_state == state; });
  }

  // Declared before the harness and so destroyed after it: the boxes are still there when the
  // harness releases the library.
  Simulator sim;
  LinkHarness h;
};

TEST_F(TavoLinkTest, LoginThenStatusRequestAndLargeDataAddress) {
  BoxConfig config = quiet_box();
  config.serial = "KV-0042";
  config.version = {0x13, 0x21};
  start_one(config);
  const auto login = box().wait_for_command(wire::pc::kLogin, 2s);
  ASSERT_TRUE(login);
  const wire::Login l = wire::decode_login(*login);
  // Mode 5 comes from the code 1005 that the harness passes to init, and the 30000 below from
  // HeartTimeoutMs in the file.
  EXPECT_EQ(l.app_mode, 5);
  EXPECT_EQ(l.heartbeat_ms, 500);
  EXPECT_EQ(l.heart_timeout_ms, 30000);
  EXPECT_EQ(l.user, "velko");
  log_in();
  EXPECT_TRUE(box().wait_for_command(wire::pc::kStatusRequest, 2s));
  const auto address = box().wait_for_command(wire::pc::kLargeDataAddress, 2s);
  ASSERT_TRUE(address);
  // The file asks for port 0, so the system picks one and the box must be told the port really
  // bound.
  EXPECT_EQ(address->param1, h.instance.link().largedata_port());
  EXPECT_EQ(address->text(0, 31), "127.0.0.1");
  EXPECT_EQ(board().serial.get(), "KV-0042");
  EXPECT_EQ(board().version[0], 0x13);
  EXPECT_EQ(board().version[1], 0x21);
  EXPECT_EQ(board().status_channel_count, 2);
  // The status block that answers the request brings the lines on hook.
  EXPECT_TRUE(h.wait_event(TQEV_MONITOR_ONHOOK, 1));

  // Heartbeat every 500 ms, status request every 5 s, by the tick.
  std::size_t from = box().received_count();
  // The number of records received is taken before the tick moves, so that only a heartbeat caused
  // by this step can satisfy the wait.
  h.advance(500);
  EXPECT_TRUE(box().wait_for_command(wire::pc::kHeartbeat, 2s, -1, from));
  from = box().received_count();
  h.advance(5000);
  EXPECT_TRUE(box().wait_for_command(wire::pc::kStatusRequest, 2s, -1, from));

  // A call note through the control port.
  box().send_note(1, "260101-0001", "call back");
  // The event only announces the note; its text is fetched separately with take_note.
  ASSERT_TRUE(h.wait_event(TQEV_EDITCALLLOGNOTE, 1));
  tq_calllognote_info note{};
  ASSERT_EQ(h.instance.link().messages().take_note(&note), 0);
  EXPECT_STREQ(note.session_id, "260101-0001");
  EXPECT_STREQ(note.note, "call back");
}

TEST_F(TavoLinkTest, AnyOtherConnectionModeRunsAsMode1) {
  ASSERT_FALSE(sim.add_box(quiet_box()));
  ASSERT_FALSE(sim.start());
  std::string config = mode1_config(sim);
  // The file has to be changed before init, so start_one cannot be used here. The replaced text is
  // 10 characters long.
  config.replace(config.find("ConnMode=1"), 10, "ConnMode=3");
  ASSERT_EQ(h.init(config), 0);
  log_in();
  EXPECT_EQ(h.instance.link().mode(), 1);
  EXPECT_NE(h.logs().find("connection mode 3 runs as mode 1"), std::string::npos);
}

// Each case gets its own simulator and library, so no state or login timing carries over from the
// one before.
TEST_F(TavoLinkTest, EveryRefusalCauseIsReported) {
  struct Case {
    std::string extra;  // the PC's user and password
    LoginAnswer answer;
    int cause;
    std::string holder;
    int holder_port;
  };
  // The check() cases let the box compare the user or password itself, while refuse() dictates the
  // cause. Causes without a library constant are passed through as numbers, and the holder may be
  // any text, not only an address.
  const Case cases[] = {
      {"User1=nobody\n", LoginAnswer::check(), TQ_LOGINFAIL_NOUSER, "", 0},
      {"Password1=wrong\n", LoginAnswer::check(), TQ_LOGINFAIL_PASSWORD, "", 0},
      {"", LoginAnswer::refuse(4, "127.0.0.9", 8080), TQ_LOGINFAIL_CONNFULL, "127.0.0.9", 8080},
      {"", LoginAnswer::refuse(8, "held by the office", 9001), 8, "held by the office", 9001},
      {"", LoginAnswer::refuse(6), 6, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    Simulator s;
    ASSERT_FALSE(s.add_box(quiet_box()));
    // Set before the library starts, since the login goes out as soon as the link is up.
    s.box(0).set_login_answer(c.answer);
    ASSERT_FALSE(s.start());
    LinkHarness one;
    std::string config = mode1_config(s);
    // The 10 is the length of the section line with its newline, so the extra keys land inside
    // [Network].
    config.insert(config.find("[Network]\n") + 10, c.extra);
    ASSERT_EQ(one.init(config), 0);
    const auto e = one.wait_event(TQEV_NETDEV_LOGINFAIL, 0);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->param, c.cause);
    // A refusal carries 0 here; only the timeout case below reports a time.
    EXPECT_EQ(e->param2, 0);
    board_entry& b = one.instance.tables().boards[0];
    EXPECT_EQ(b.holder_address.get(), c.holder);
    EXPECT_EQ(b.holder_port, c.holder_port);
    EXPECT_TRUE(LinkHarness::eventually([&] { return b.link_state == kLinkIdle; }));
  }
}

TEST_F(TavoLinkTest, NoReplyIsCause5ThenANewLoginAfterEightSeconds) {
  BoxConfig config = quiet_box();
  ASSERT_FALSE(sim.add_box(config));
  box().set_login_answer(LoginAnswer::silent());
  ASSERT_FALSE(sim.start());
  ASSERT_EQ(h.init(mode1_config(sim)), 0);
  ASSERT_TRUE(box().wait_for_command(wire::pc::kLogin, 2s));
  // The login must be out before the tick moves, or the wait would not be measured from the old
  // tick.
  ASSERT_TRUE(link_state_becomes(kLinkLoginSent));
  h.advance(8000);
  // Puts the tick past the 8000 ms limit and not just on it.
  h.advance(1);
  const auto e = h.wait_event(TQEV_NETDEV_LOGINFAIL, 0);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->param, TQ_LOGINFAIL_TIMEOUT);
  // The event gives the limit of 8000 although the tick has moved 8001.
  EXPECT_EQ(e->param2, 8000);
  ASSERT_TRUE(link_state_becomes(kLinkIdle));
  // Giving up must not send another login by itself; that takes a further wait of eight seconds.
  EXPECT_EQ(box().count_commands(wire::pc::kLogin), 1u);

  // The box is made to answer while the link is idle, so the second attempt can succeed.
  box().set_login_answer(LoginAnswer::check());
  const std::size_t from = box().received_count();
  h.advance(8001);
  EXPECT_TRUE(box().wait_for_command(wire::pc::kLogin, 2s, -1, from));
  EXPECT_TRUE(h.wait_event(TQEV_NETDEV_CONNECTED, 0));
}

TEST_F(TavoLinkTest, HeartTimeoutTakesEveryChannelTypeOffline) {
  // One channel of each type, as the events at a disconnect depend on the type.
  start_one(quiet_box({3, 1, 5, 2}));
  log_in();
  // The box's status block puts the lines on hook; then channel 0 talks and
  // channel 3 goes off hook.
  ASSERT_TRUE(LinkHarness::eventually(
      [&] { return h.instance.tables().channels[1].line_state == TQ_CST_ONHOOK; }));
  box().run(0, Script().voice_on());
  box().run(3, Script().off_hook());
  ASSERT_TRUE(h.wait_event(TQEV_VOXON, 0));
  ASSERT_TRUE(h.wait_event(TQEV_MONITOR_OFFHOOK, 3));
  // Drops the earlier events from the search, so the list built below starts at the disconnect.
  h.forget();

  box().lose();
  const std::size_t before = h.seen.size();
  // Equals HeartTimeoutMs in the file, with the box silent since the tick last moved.
  h.advance(30000);
  // Channel 3 is handled last, so once its event is here the list is complete.
  ASSERT_TRUE(h.wait_event(TQEV_LINE_RESET, 3));
  std::vector<std::pair<int, int>> offline;
  for (std::size_t i = before; i < h.seen.size(); ++i)
    offline.emplace_back(h.seen[i].code, h.seen[i].channel);
  // The board's event comes first, then the channels in order. Channel 0 also gets a voice-off
  // because it was talking; the type 1 and type 5 channels become unavailable, and the type 2 line
  // is reset.
  const std::vector<std::pair<int, int>> expected = {
      {TQEV_NETDEV_DISCCONN, 0}, {TQEV_MONITOR_OFFLINE, 0}, {TQEV_VOXOFF, 0},
      {TQEV_UNAVAILABLE, 1},     {TQEV_UNAVAILABLE, 2},     {TQEV_LINE_RESET, 3}};
  EXPECT_EQ(offline, expected);
  EXPECT_TRUE(link_state_becomes(kLinkLogoutSent));
  EXPECT_NE(h.logs().find("board1 disconnected - heart timeout (30000)"), std::string::npos);
}

// The tick stands still here, so the box's message alone takes the board offline. The library
// still answers with a logout.
TEST_F(TavoLinkTest, BoxDroppingTheLinkTakesTheBoardOffline) {
  start_one();
  log_in();
  const std::size_t from = box().received_count();
  box().drop_link();
  EXPECT_TRUE(h.wait_event(TQEV_NETDEV_DISCCONN, 0));
  EXPECT_TRUE(link_state_becomes(kLinkLogoutSent));
  EXPECT_TRUE(box().wait_for_command(wire::pc::kLogout, 2s, -1, from));
  // The log counts boards from 1, so board 0 appears as board1.
  EXPECT_NE(h.logs().find("board1 disconnected - recv disconn from device"), std::string::npos);
}

// The tick does not move either, so release has to log out and stop threads blocked in receive
// without the help of any timeout.
TEST_F(TavoLinkTest, ReleaseLogsOutWhileTheThreadsWaitInReceive) {
  start_one();
  log_in();
  EXPECT_EQ(h.instance.release(), 0);
  EXPECT_TRUE(box().wait_for_command(wire::pc::kLogout, 2s));
  EXPECT_TRUE(box().wait_logged_in(false, 2s));
  EXPECT_FALSE(h.instance.link().running());
}

TEST_F(TavoLinkTest, SequenceGapAsksForStatusAndRepeatsAreDropped) {
  start_one();
  log_in();
  ASSERT_TRUE(box().wait_for_command(wire::pc::kStatusRequest, 2s));
  // The status exchange that follows a login must be over first, or its request could be taken for
  // the one caused by the gap.
  ASSERT_TRUE(h.wait_event(TQEV_MONITOR_ONHOOK, 1));
  const std::size_t from = box().received_count();

  // The lost record still uses up a sequence number, so the link notices the gap when the next one
  // arrives.
  box().drop_next();
  box().send_control(0, wire::box::kDtmf, '1');  // lost on the way
  box().send_control(0, wire::box::kDtmf, '2');
  // The periodic request needs 5 s of tick and the tick is stopped, so this request can only come
  // from the gap.
  EXPECT_TRUE(box().wait_for_command(wire::pc::kStatusRequest, 2s, -1, from));

  box().duplicate_next();
  box().send_control(0, wire::box::kDtmf, '3');
  box().send_control(0, wire::box::kDtmf, '4');
  // The last digit serves as a fence: once it is here, the doubled 3 has been handled too.
  ASSERT_TRUE(
      h.wait_event([](const tq_event& e) { return e.code == TQEV_DTMF && e.param == '4'; }));
  std::string digits;
  for (const auto& e : h.seen)
    if (e.code == TQEV_DTMF) digits += static_cast<char>(e.param);
  // The 1 is lost for good, since the status request does not bring digits back, and the repeated
  // 3 counts once.
  EXPECT_EQ(digits, "234");
}

TEST_F(TavoLinkTest, CallerIdsFromTheBoxScripts) {
  start_one();
  log_in();
  ASSERT_TRUE(h.wait_event(TQEV_MONITOR_ONHOOK, 1));
  boxsim::FskCallerId cid;
  cid.number = "5551234";
  cid.format = boxsim::FskFormat::kMultiple;
  // The number is sent between the ring and the off-hook, and must still be readable after the
  // line has gone off hook.
  box().run(0, Script().ring(1, 10, 10).caller_id_fsk(cid, 2).off_hook());
  box().run(1, Script().dtmf("00012", 5));
  const auto fsk = h.wait_event(TQEV_MONITOR_CID, 0);
  ASSERT_TRUE(fsk);
  EXPECT_EQ(fsk->param, TQ_CID_FSK);
  ASSERT_TRUE(h.wait_event(TQEV_MONITOR_OFFHOOK, 0));
  char text[64];
  ASSERT_EQ(h.instance.caller_id_reads().get_callerid(0, text), 0);
  EXPECT_STREQ(text, "5551234");

  ASSERT_TRUE(box().wait_script_done(1, 2s));
  // The last digit has to be in before the tick moves, because the silence is measured after it.
  ASSERT_TRUE(h.wait_event(
      [](const tq_event& e) { return e.code == TQEV_DTMF && e.channel == 1 && e.param == '2'; }));
  // A DTMF caller ID has no end mark here; a pause of just over 400 ms closes it.
  h.advance(401);
  const auto dtmf = h.wait_event(TQEV_MONITOR_CID, 1);
  ASSERT_TRUE(dtmf);
  EXPECT_EQ(dtmf->param, TQ_CID_DTMF);
  ASSERT_EQ(h.instance.caller_id_reads().get_callerid(1, text), 0);
  // The digits 00012 read back as 12, without the leading zeros.
  EXPECT_STREQ(text, "12");
}

TEST_F(TavoLinkTest, OnlyTheBoxOwnAddressIsHeard) {
  start_one();
  log_in();
  box().send_from_wrong_address(true);
  // The 6 comes from a foreign address and must vanish. The 7 sent after it from the right address
  // shows when to count.
  box().send_control(0, wire::box::kDtmf, '6');
  box().send_from_wrong_address(false);
  box().send_control(0, wire::box::kDtmf, '7');
  ASSERT_TRUE(
      h.wait_event([](const tq_event& e) { return e.code == TQEV_DTMF && e.param == '7'; }));
  EXPECT_EQ(h.count(TQEV_DTMF), 1);
}

TEST_F(TavoLinkTest, VoiceRecordsReachTheirChannel) {
  start_one();
  log_in();
  ASSERT_EQ(h.instance.box_commands().stream_on(1), 0);
  ASSERT_TRUE(box().wait_streaming(1, true, 2s));
  // Voice flows in real time, so several records arrive without the tick moving. Channel 0 was not
  // switched on and must stay at 0.
  EXPECT_TRUE(LinkHarness::eventually([&] { return h.instance.link().voice_records(1) >= 10; }));
  EXPECT_EQ(h.instance.link().voice_records(0), 0u);
  const auto stream_on = box().wait_for_command(wire::pc::kStreamOn, 2s);
  ASSERT_TRUE(stream_on);
  // The request tells the box which port of the PC the voice should go to.
  EXPECT_EQ(stream_on->param1, board().local_port);
}

TEST_F(TavoLinkTest, BoardSocketsSkipPortsInUse) {
  platform::UdpSocket taken1;
  platform::UdpSocket taken2;
  std::uint16_t base = 0;
  // Looks for two neighbouring ports and keeps both bound. The limit of 60000 leaves room above
  // them for the boards.
  for (int attempt = 0; attempt < 20 && base == 0; ++attempt) {
    ASSERT_FALSE(taken1.open({0x7f000001, 0}));
    const std::uint16_t p = taken1.local_endpoint().port;
    if (p < 60000 && !taken2.open({0x7f000001, static_cast<std::uint16_t>(p + 1)})) base = p;
  }
  ASSERT_NE(base, 0);
  ASSERT_FALSE(sim.add_box(quiet_box()));
  ASSERT_FALSE(sim.add_box(quiet_box()));
  ASSERT_FALSE(sim.start());
  std::string config = mode1_config(sim);
  // The first match is the Port key under [LocalIP]; PortLargeData does not contain this text.
  config.replace(config.find("Port=0"), 6, "Port=" + std::to_string(base));
  ASSERT_EQ(h.init(config), 0);
  // With base and base + 1 taken, the first board moves up to base + 2 and the second goes on from
  // there.
  EXPECT_EQ(board(0).local_port, base + 2);
  EXPECT_EQ(board(1).local_port, base + 3);
}

TEST_F(TavoLinkTest, NetworkWatcherStartsTheLinkOnceThereIsAnAddress) {
  // Atomic because the test sets it while a library thread reads it through the address source.
  std::atomic<bool> network{false};
  h.instance.link().set_address_source([&](std::string_view) -> std::optional<std::uint32_t> {
    if (!network) return std::nullopt;
    return 0x7f000001;
  });
  ASSERT_FALSE(sim.add_box(quiet_box()));
  ASSERT_FALSE(sim.start());
  // Init succeeds without a network address; the link is left for the watcher to start.
  ASSERT_EQ(h.init(mode1_config(sim)), 0);
  EXPECT_EQ(board().local_port, 0);  // nothing bound yet
  network = true;
  // Moves the tick far enough for the watcher to look for an address again.
  h.advance(4500);
  log_in();
}

// Connection mode 2: the boxes ask the PC to connect.
TEST_F(TavoLinkTest, Mode2KnownSerialLogsInAndUnknownOnesAreReportedSparingly) {
  // The library starts before the boxes, the reverse of mode 1, because the boxes need the port
  // the board is bound to.
  ASSERT_EQ(h.init("[General]\nHeartTimeoutMs=30000\n"
                   "[Network]\nConnMode=2\nCount=1\nSerial1=KNOWN-1\nBoard1ChanCount=2\n"
                   "[LocalIP]\nIP=127.0.0.1\nPort=0\nPortLargeData=0\n"),
            0);
  EXPECT_EQ(board().link_state, kLinkWaitRequest);
  const platform::Endpoint pc{0x7f000001, static_cast<std::uint16_t>(board().local_port)};
  // The order matters: box 0 has the configured serial and box 1 the unknown one.
  for (const char* serial : {"KNOWN-1", "STRANGER"}) {
    BoxConfig config = quiet_box();
    config.connection_mode = 2;
    config.pc = pc;
    config.serial = serial;
    config.connect_request_ms = 20;
    ASSERT_FALSE(sim.add_box(config));
  }
  ASSERT_FALSE(sim.start());
  log_in();
  // The file names no address for the board, so address and port were learned from the connection
  // request.
  EXPECT_EQ(board().current_address.get(), box(0).control_endpoint().address_text());
  EXPECT_EQ(board().box_port, box(0).control_endpoint().port);

  ASSERT_TRUE(h.wait_event(TQEV_NETDEV_CONNREQFAIL, 0));
  tq_connreq_info info{};
  ASSERT_EQ(h.instance.link().take_connreq(&info), 0);
  EXPECT_STREQ(info.serial, "STRANGER");
  EXPECT_EQ(info.address, box(1).control_endpoint().address_text());
  EXPECT_EQ(info.port, box(1).control_endpoint().port);
  // The stranger asks every 20 ms; the next report waits 8 s.
  h.forget();
  // Real time passes and many requests arrive, but with the tick stopped no second report may
  // come.
  EXPECT_FALSE(h.wait_event(TQEV_NETDEV_CONNREQFAIL, 0, 300ms));
  // The first take_connreq removed the entry, and no new one was stored in between.
  EXPECT_EQ(h.instance.link().take_connreq(&info), -1);
  h.advance(8000);
  EXPECT_TRUE(h.wait_event(TQEV_NETDEV_CONNREQFAIL, 0));

  // A logout puts the board back to waiting for its box.
  EXPECT_EQ(h.instance.release(), 0);
  EXPECT_TRUE(box(0).wait_for_command(wire::pc::kLogout, 2s));
}

}  // namespace
}  // namespace kelvane::tavolink
