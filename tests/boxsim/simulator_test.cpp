/*
 * Runs simulated boxes and talks to them over UDP as a PC would, checking both the records that
 * reach the PC and what the box says of itself. Each fixture test has its own Simulator and Pc and
 * keeps one order: add a box, start, log in where needed, then act. Replies are read in the order
 * they arrive, so a record left unread would be taken for the answer to the next step. By default
 * the login reply takes sequence number 1000 and later control records count on from there.
 */
#include "boxsim/simulator.h"

#include <chrono>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "hex_fixture.h"
#include "pc.h"

namespace kelvane::boxsim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::Endpoint;

class SimulatorTest : public ::testing::Test {
 protected:
  // A box of four recording channels, quiet unless the PC asks.
  Box& add_box(BoxConfig config = quiet_config()) {
    // This method returns a reference, and ASSERT macros work only in functions returning void,
    // hence EXPECT.
    EXPECT_FALSE(sim_.add_box(std::move(config)));
    return sim_.box(sim_.box_count() - 1);
  }
  static BoxConfig quiet_config() {
    BoxConfig c;
    c.channel_types = {3, 3, 3, 3};
    c.control_port = 0;
    c.status_report_ms = 0;
    c.status_block_ms = 0;
    return c;
  }
  // ASSERT leaves only the helper it stands in: after a failure here or in log_in the test body
  // still runs on.
  void start() { ASSERT_FALSE(sim_.start()); }
  // Logs the PC in and takes the accepting reply.
  void log_in(Box& box) {
    pc_.login(box.control_endpoint());
    const auto reply = pc_.next_control();
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->command, wire::box::kLoginReply);
    ASSERT_EQ(reply->param, wire::kLoginAccepted);
    // The reply and the box's own state are checked apart; the wait makes sure that later steps
    // find the box logged in.
    ASSERT_TRUE(box.wait_logged_in(true, 2s));
  }

  Simulator sim_;
  Pc pc_;
};

TEST_F(SimulatorTest, LoginIsAcceptedAndHeartbeatAndStatusRequestAreAnswered) {
  auto config = quiet_config();
  config.channel_types = {3, 1, 5, 5};
  config.serial = "SIM0042";
  Box& box = add_box(config);
  start();

  pc_.login(box.control_endpoint());
  const auto reply = pc_.next_control();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->command, wire::box::kLoginReply);
  EXPECT_EQ(reply->param, wire::kLoginAccepted);
  EXPECT_EQ(reply->sequence, 1000);
  EXPECT_EQ(reply->channel, 4);  // status channels
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply->data.data())), "SIM0042");
  // Each half of a byte holds one channel: types 3 and 1 both go out as 1, giving 0x11, and the
  // two 5s go out as 6, giving 0x66.
  EXPECT_EQ(reply->data[23], 0x11);  // recording and trunk lines
  EXPECT_EQ(reply->data[24], 0x66);  // two mobile channels with SIM
  EXPECT_EQ(box.peer(), pc_.endpoint());

  pc_.command(box.control_endpoint(), wire::pc::kHeartbeat, 0, 1);
  const auto report = pc_.next_control();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->command, wire::box::kStatusReport);
  EXPECT_EQ(report->param, 1);
  EXPECT_EQ(report->sequence, 1001);

  pc_.command(box.control_endpoint(), wire::pc::kStatusRequest);
  const auto block = pc_.next_control();
  ASSERT_TRUE(block);
  EXPECT_EQ(block->command, wire::box::kStatusBlock);
  EXPECT_EQ(block->param, 12);    // 3 bytes for each of 4 channels
  EXPECT_EQ(block->data[0], 2);   // on hook
  // Channel 2 starts at byte 2 * 3 = 6.
  EXPECT_EQ(block->data[6], 12);  // mobile idle
  // A status request brings two records, the block and then a report; the second is read here so
  // that the logout answer comes next.
  const auto after = pc_.next_control();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->command, wire::box::kStatusReport);

  // Every command is on record, with what the box got on port 7000.
  pc_.send_bytes(testing::read_fixture("pc_sms_part.hex"), box.large_data_endpoint());
  const auto sms = box.wait_for([](const Received& r) { return r.large_data_port; }, 2s);
  ASSERT_TRUE(sms && sms->large_data);
  EXPECT_EQ(sms->large_data->sms_text(), "Hello box");
  EXPECT_EQ(box.count_commands(wire::pc::kLogin), 1u);
  EXPECT_EQ(box.count_commands(wire::pc::kHeartbeat), 1u);
  EXPECT_EQ(box.count_commands(wire::pc::kStatusRequest), 1u);
  EXPECT_EQ(box.large_data_endpoint().port, kLargeDataPort);

  pc_.command(box.control_endpoint(), wire::pc::kLogout);
  const auto done = pc_.next_control();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->command, wire::box::kLogoutDone);
  EXPECT_TRUE(box.wait_logged_in(false, 2s));
}

TEST_F(SimulatorTest, LoginRefusals) {
  Box& box = add_box();
  start();
  struct Case {
    LoginAnswer answer;
    std::string user;
    std::string password;
    std::int32_t cause;
    std::string holder;
    std::uint16_t holder_port;
  };
  // The first two cases let the box check the name and password itself. The last two force a
  // refusal although both are right, and the very last shows that the holder field takes any text,
  // not just an address.
  const Case cases[] = {
      {LoginAnswer::check(), "nobody", "velko", wire::kCauseNoUser, "", 0},
      {LoginAnswer::check(), "velko", "wrong", wire::kCausePassword, "", 0},
      {LoginAnswer::refuse(4, "127.0.0.9", 8080), "velko", "velko", 4, "127.0.0.9", 8080},
      {LoginAnswer::refuse(8, "held by the night shift", 9000), "velko", "velko", 8,
       "held by the night shift", 9000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    box.set_login_answer(c.answer);
    pc_.login(box.control_endpoint(), c.user, c.password);
    const auto reply = pc_.next_control();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->command, wire::box::kLoginReply);
    EXPECT_EQ(reply->param, c.cause);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply->data.data())), c.holder);
    // The port is sent high byte first: 8080 is 0x1F90, so data[29] is 0x1F and data[30] is 0x90.
    // The 23 characters of the longest holder text and their closing zero end at data[23], clear
    // of the port.
    EXPECT_EQ(reply->data[29] << 8 | reply->data[30], c.holder_port);  // bytes 45-46
    EXPECT_FALSE(box.logged_in());
  }

  // While one PC holds the box, another one is told who holds it.
  box.set_login_answer(LoginAnswer::check());
  log_in(box);
  Pc other;
  other.login(box.control_endpoint());
  const auto reply = other.next_control();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->param, wire::kCauseHeld);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply->data.data())), "127.0.0.1");
  EXPECT_EQ(reply->data[29] << 8 | reply->data[30], pc_.endpoint().port);

  // A silent box gives the PC nothing to read.
  box.set_login_answer(LoginAnswer::silent());
  other.login(box.control_endpoint());
  // Proving silence costs the whole timeout, hence 200 ms instead of the default 2 s.
  EXPECT_FALSE(other.next_control(200ms));
}

TEST_F(SimulatorTest, StreamOnGivesVoiceRecordsAtFiftyPerSecond) {
  Box& box = add_box();
  box.set_voice(1, VoiceSource::tone(1000));
  start();
  log_in(box);

  pc_.command(box.control_endpoint(), wire::pc::kStreamOn, 1, pc_.endpoint().port);
  const auto started = Clock::now();
  int count = 0;
  std::optional<wire::VoiceRecord> first;
  while (count < 50) {
    const auto item = pc_.next(3s, true);
    ASSERT_TRUE(item) << "after " << count << " voice records";
    if (!item->voice) continue;
    EXPECT_EQ(item->voice->channel, 1);
    if (!first) first = item->voice;
    ++count;
  }
  const auto elapsed = Clock::now() - started;
  // 50 records take a second at 20 ms each; only a gross error fails here.
  EXPECT_GT(elapsed, 600ms);
  EXPECT_LT(elapsed, 3s);

  // The stream has to start at the first sample: a fresh tone filled from position 0 must equal
  // the first record.
  std::array<std::uint8_t, wire::kVoiceBytes> expected{};
  std::size_t position = 0;
  VoiceSource::tone(1000).fill(expected, position);
  EXPECT_EQ(first->audio, expected);

  pc_.command(box.control_endpoint(), wire::pc::kStreamOff, 1, pc_.endpoint().port);
  ASSERT_TRUE(box.wait_streaming(1, false, 2s));
  // More than the 50 records read may have gone out before the stop took effect, so only the lower
  // bound is checked.
  const auto sent = box.voice_records_sent(1);
  EXPECT_GE(sent, 50u);
  EXPECT_FALSE(box.streaming(0));
  EXPECT_EQ(box.voice_records_sent(0), 0u);
}

TEST_F(SimulatorTest, ScriptedCallArrivesInOrderWithConsecutiveSequenceNumbers) {
  Box& box = add_box();
  start();
  log_in(box);  // the login reply took 1000

  FskCallerId cid;
  cid.number = "5551234";
  Script call;
  call.ring(2, 10, 10)
      .caller_id_fsk(cid, 2)
      .off_hook()
      .dtmf("12", 10)
      .polarity_reversal()
      .voice(20)
      .pause(10)
      .on_hook()
      .note("230101120000-0001", "call back")
      .board_info();
  box.run(2, call);

  // Two rings give 3, 4, 3, 4; the caller ID in two parts gives 6, 6; then come off hook 2, two
  // keys 128, the reversal 20, voice 13 and 14, and on hook 1. The pause sends nothing.
  const std::vector<std::uint8_t> expected = {3, 4, 3, 4, 6, 6, 2, 128, 128, 20, 13, 14, 1};
  std::vector<std::uint8_t> commands;
  std::vector<std::int32_t> rings;
  std::int32_t sequence = 1001;
  while (commands.size() < expected.size()) {
    const auto item = pc_.next();
    ASSERT_TRUE(item && item->control) << "after " << commands.size() << " records";
    EXPECT_EQ(item->control->sequence, sequence++);
    EXPECT_EQ(item->control->channel, 2);
    EXPECT_EQ(item->from, box.control_endpoint());
    commands.push_back(item->control->command);
    if (item->control->command == wire::box::kRing) rings.push_back(item->control->param);
  }
  EXPECT_EQ(commands, expected);
  EXPECT_EQ(rings, (std::vector<std::int32_t>{1, 2}));

  const auto note = pc_.next();
  ASSERT_TRUE(note && note->note);
  EXPECT_EQ(note->note->channel, 2);
  EXPECT_EQ(note->note->session, "230101120000-0001");
  EXPECT_EQ(note->note->note, "call back");
  const auto info = pc_.next_control();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->command, wire::box::kBoardInfo);
  // The 13 records took 1001 to 1013, so this one must be 1014: a note uses up no sequence number.
  EXPECT_EQ(info->sequence, sequence);
  EXPECT_TRUE(box.wait_script_done(2, 2s));
  EXPECT_EQ(box.line_state(2), 2);
}

TEST_F(SimulatorTest, FaultsAreVisibleToThePc) {
  Box& box = add_box();
  start();
  log_in(box);
  // A timeout gives -1, which no expected number equals, so a missing record fails the check
  // instead of reading an empty optional.
  auto next_sequence = [&] {
    const auto r = pc_.next_control();
    return r ? r->sequence : -1;
  };

  // Only the next record is lost, but it still uses up its number, so the PC sees a gap.
  box.drop_next();
  for (int i = 0; i < 2; ++i)
    box.send_control(0, wire::box::kVoiceOn);
  EXPECT_EQ(next_sequence(), 1002);  // 1001 was lost

  box.duplicate_next();
  box.send_control(0, wire::box::kVoiceOff);
  EXPECT_EQ(next_sequence(), 1003);
  EXPECT_EQ(next_sequence(), 1003);

  // Reordering needs two sends: 1004 is held back until 1005 has gone out.
  box.reorder_next();
  box.send_control(0, wire::box::kVoiceOn);
  box.send_control(0, wire::box::kVoiceOff);
  EXPECT_EQ(next_sequence(), 1005);
  EXPECT_EQ(next_sequence(), 1004);

  // Unlike the one-shot faults above, this one stays on until it is switched off.
  box.send_from_wrong_address(true);
  box.send_control(0, wire::box::kVoiceOn);
  const auto stray = pc_.next();
  ASSERT_TRUE(stray && stray->control);
  EXPECT_NE(stray->from.address, box.control_endpoint().address);
  EXPECT_EQ(stray->from, sim_.stray_endpoint());
  box.send_from_wrong_address(false);

  // A lost box neither hears nor answers; once back it answers again.
  box.lose();
  pc_.command(box.control_endpoint(), wire::pc::kHeartbeat, 0, 1);
  EXPECT_FALSE(pc_.next_control(200ms));
  box.come_back();
  // No new login is sent: the box must still know its PC after the loss.
  pc_.command(box.control_endpoint(), wire::pc::kHeartbeat, 0, 1);
  const auto report = pc_.next_control();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->command, wire::box::kStatusReport);
  EXPECT_EQ(box.count_commands(wire::pc::kHeartbeat), 1u);

  // Records naming channels the box lacks go out as they are.
  box.send_control(40, wire::box::kOffHook);
  const auto bad_channel = pc_.next_control();
  ASSERT_TRUE(bad_channel);
  EXPECT_EQ(bad_channel->channel, 40);
  box.send_note(-1, "s", "n");
  const auto bad_note = pc_.next();
  ASSERT_TRUE(bad_note && bad_note->note == std::nullopt);  // channel byte 0 names no channel
  wire::VoiceRecord voice;
  voice.channel = -1;
  std::array<std::uint8_t, wire::kRecordSize> raw{};
  wire::encode(voice, raw);
  box.send_datagram(raw);
  const auto bad_voice = pc_.next(2000ms, true);
  ASSERT_TRUE(bad_voice && bad_voice->voice);
  // A voice record, unlike a note, keeps the channel -1 when read back.
  EXPECT_EQ(bad_voice->voice->channel, -1);

  box.drop_link();
  const auto dropped = pc_.next_control();
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->command, wire::box::kDropLink);
  EXPECT_FALSE(box.logged_in());
}

TEST_F(SimulatorTest, SequenceNumbersRunOnAcrossTheSignedEdge) {
  auto config = quiet_config();
  config.first_sequence = 0x7fffffff;
  Box& box = add_box(config);
  start();
  // The login reply takes 0x7fffffff, so the next number wraps to the lowest signed value. The
  // cast below compares it as 0x80000000, which shows that the count runs on without a jump.
  log_in(box);
  box.send_control(0, wire::box::kOffHook);
  const auto next = pc_.next_control();
  ASSERT_TRUE(next);
  EXPECT_EQ(static_cast<std::uint32_t>(next->sequence), 0x80000000u);
}

TEST_F(SimulatorTest, UnpromptedStatusRecordsKeepComingWhileLoggedIn) {
  auto config = quiet_config();
  config.status_report_ms = 50;
  config.status_block_ms = 100;
  Box& box = add_box(config);
  start();
  log_in(box);
  int reports = 0;
  int blocks = 0;
  while (reports < 3 || blocks < 2) {
    const auto r = pc_.next_control();
    ASSERT_TRUE(r);
    reports += r->command == wire::box::kStatusReport;
    blocks += r->command == wire::box::kStatusBlock;
  }
}

TEST_F(SimulatorTest, BoxInConnectionModeTwoAsksThePcToConnect) {
  auto config = quiet_config();
  config.connection_mode = 2;
  // The box speaks first in this mode, so it needs the PC's endpoint before it starts; the Pc
  // already opened its socket when it was built.
  config.pc = pc_.endpoint();
  config.connect_request_ms = 20;
  config.serial = "SIM7";
  Box& box = add_box(config);
  start();

  const auto request = pc_.next();
  ASSERT_TRUE(request && request->control);
  EXPECT_EQ(request->control->command, wire::box::kConnectRequest);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(request->control->data.data())), "SIM7");
  EXPECT_EQ(request->from, box.control_endpoint());

  pc_.login(request->from);
  for (;;) {
    const auto reply = pc_.next_control();
    ASSERT_TRUE(reply);
    if (reply->command == wire::box::kConnectRequest) continue;  // sent before the login
    EXPECT_EQ(reply->command, wire::box::kLoginReply);
    EXPECT_EQ(reply->param, wire::kLoginAccepted);
    break;
  }
  EXPECT_TRUE(box.logged_in());
}

TEST_F(SimulatorTest, KeepsOnlyTheNewestDatagramsButCountsAll) {
  auto config = quiet_config();
  config.keep_received = 3;
  Box& box = add_box(config);
  start();
  for (int i = 0; i < 5; ++i)
    pc_.command(box.control_endpoint(), wire::pc::kHeartbeat, 0, i);
  // Heartbeat 4 is the last one sent, so once it is there all five have been counted.
  const auto last =
      box.wait_for([](const Received& r) { return r.command && r.command->param1 == 4; }, 2s);
  ASSERT_TRUE(last);
  EXPECT_EQ(box.received_count(), 5u);
  const auto kept = box.received();
  ASSERT_EQ(kept.size(), 3u);
  // Of heartbeats 0 to 4 the newest three are 2, 3 and 4.
  EXPECT_EQ(kept.front().command->param1, 2);
  // The 4 skips the first four datagrams ever received. Heartbeat 3 has index 3, so it must not be
  // found though it is still kept.
  EXPECT_FALSE(box.wait_for([](const Received& r) { return r.command->param1 == 3; }, 0ms, 4));
}

TEST(SimulatorSetup, RefusesBadChannelCounts) {
  Simulator sim;
  BoxConfig none;
  none.channel_types.clear();
  // add_box returns an error, so true means refused, here for no channels and below for 33. A
  // refused box must not be counted.
  EXPECT_TRUE(sim.add_box(none));
  BoxConfig many;
  many.channel_types.assign(33, 3);
  EXPECT_TRUE(sim.add_box(many));
  EXPECT_EQ(sim.box_count(), 0u);
}

}  // namespace
}  // namespace kelvane::boxsim
