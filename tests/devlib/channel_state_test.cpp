// The channel state machine driven record by record through the dispatcher,
// with records coded by the simulated box's own coder.
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boxsim/caller_id.h"
#include "boxsim/wire.h"
#include "control/caller_id_reads.h"
#include "hex_fixture.h"
#include "link/dev_record.h"
#include "link_harness.h"

namespace kelvane::tavolink {
namespace {

namespace wire = boxsim::wire;
using testing_support::LinkHarness;

// Channels of the one box, by type.
constexpr int kRec = 0;     // type 3
constexpr int kTrunk = 1;   // type 1
constexpr int kMobile = 2;  // type 5
constexpr int kOther = 3;   // type 2

// The Chan keys count from 1 and the constants above from 0: Board1Chan1Type=3 sets up kRec and
// Board1Chan4Type=2 sets up kOther. A change to one must be matched in the other, since the rows
// below pick a channel for the type it has.
const char* const kConfig =
    "[LogInfo]\nLogLevel=debug\n"
    "[Network]\nConnMode=2\nCount=1\nSerial1=TABLE\nBoard1ChanCount=4\n"
    "Board1Chan1Type=3\nBoard1Chan2Type=1\nBoard1Chan3Type=5\nBoard1Chan4Type=2\n"
    "[LocalIP]\nIP=127.0.0.1\nPort=0\nPortLargeData=0\n";

// An event without its channel, which events_of checks on its own. Both parameters default to 0,
// so a row that gives just a code, such as {TQEV_DROPCALL}, still demands that param and param2
// are 0.
struct Ev {
  int code;
  int param = 0;
  int param2 = 0;
  friend bool operator==(const Ev&, const Ev&) = default;
};

// gtest finds this by argument-dependent lookup and prints a mismatch as {code,param,param2};
// without it a failed comparison would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Ev& e) {
  return os << "{" << e.code << "," << e.param << "," << e.param2 << "}";
}

// Each test gets its own library instance with the four channels open and records numbered from 1.
// Records are handed straight to the dispatcher, and their effects can be read from the tables as
// soon as the call returns.
class TavoChannelStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running on an instance that did not start.
    ASSERT_EQ(h.init(kConfig), 0);
    for (int c = 0; c < 4; ++c)
      ASSERT_EQ(h.instance.open(c), c);
  }

  // Gives the live table entry by reference, so a test can force a state before a record and read
  // the result after it. With one box, the box's channel numbers serve as table indexes.
  channel_entry& ch(int i) { return h.instance.tables().channels[i]; }

  // Sends one record as the box would, with the next sequence number.
  void send(wire::ControlRecord r) {
    // The record came by value, so the caller's copy keeps its own number. The number must change
    // from one record to the next, as a record that repeats the last one is dropped.
    r.sequence = static_cast<std::int32_t>(sequence_++);
    send_bytes(wire::encode(r));
  }
  // Leaves the sequence field as the caller coded it, which the test of repeats and gaps relies
  // on.
  void send_bytes(const std::array<std::uint8_t, 168>& bytes) {
    h.instance.link().messages().dispatch_dev_message(dev_record(std::span(bytes)), 0);
  }
  void control(int channel, std::uint8_t command, std::int32_t param = 0,
               std::string_view text = {}) {
    wire::ControlRecord r;
    r.command = command;
    r.channel = static_cast<std::uint8_t>(channel);
    r.param = param;
    // The copy has no limit of its own, so the text must fit the record's data field.
    std::copy(text.begin(), text.end(), r.data.begin());
    send(r);
  }
  void line_status(int channel, std::int8_t line, std::int8_t vox, std::int8_t value) {
    const wire::LineStatus s{line, vox, value};
    send(wire::status_block(static_cast<std::uint8_t>(channel), std::span(&s, 1)));
  }

  // Takes everything queued since the last call, so an event left over by one step shows up in the
  // next one's list. An event for another channel fails the test but stays in the list.
  std::vector<Ev> events_of(int channel) {
    std::vector<Ev> out;
    for (const tq_event& e : h.drain()) {
      EXPECT_EQ(e.channel, channel) << "event " << e.code;
      out.push_back({e.code, e.param, e.param2});
    }
    return out;
  }

  std::string caller(int channel) {
    // Preset so that a read which returned 0 without writing anything would give "x" and not pass
    // for a cleared number.
    char text[64] = "x";
    EXPECT_EQ(h.instance.caller_id_reads().get_callerid(channel, text), 0);
    return text;
  }

  LinkHarness h;
  std::uint32_t sequence_ = 1;
};

// One command with the line and call state forced before it, and the events and states expected
// after it.
struct CommandRow {
  int channel;
  int line;
  int call;
  std::uint8_t command;
  std::int32_t param;
  std::vector<Ev> events;
  int line_after;
  int call_after;
};

// The line and call states are set afresh for each row, but the rest of the channel is carried
// along, so the order of rows matters. Command 14 gives TQEV_VOXOFF after the 13 before it, and
// nothing when it comes a second time. The ring rows run with rising counts, because a count that
// does not rise raises nothing.
TEST_F(TavoChannelStateTest, EveryCommandRowGivesItsEventsAndStates) {
  // On the trunk channel a call's progress shows in call_state; on the mobile channel call_state
  // stays 11 and line_state carries it. So command 66 takes the trunk's call from 16 to 14 but the
  // mobile's line from 13 to 14. For command 67 the cause is mapped: 2 gives result 3, 3 gives 4,
  // 5 gives 13 and 9 gives 1. Command 69 ends a trunk call in state 16 and passes over one in
  // state 14.
  const std::vector<CommandRow> rows = {
      // line offline
      {kRec, 2, 11, 0, 0, {{TQEV_MONITOR_OFFLINE}}, 4, 11},
      {kTrunk, 2, 12, 0, 0, {{TQEV_UNAVAILABLE}}, 4, 12},
      {kRec, 4, 11, 0, 0, {}, 4, 11},
      // on hook
      {kRec, 1, 11, 1, 0, {{TQEV_MONITOR_ONHOOK}}, 2, 11},
      {kTrunk, 1, 19, 1, 0, {{TQEV_DROPCALL}, {TQEV_RELEASECALL}}, 2, 12},
      {kTrunk, 1, 14, 1, 0, {{TQEV_RELEASECALL}}, 2, 12},
      {kMobile, 14, 11, 1, 0, {}, 2, 11},
      {kRec, 2, 11, 1, 0, {}, 2, 11},
      // off hook
      {kRec, 2, 11, 2, 0, {{TQEV_MONITOR_OFFHOOK}}, 1, 11},
      {kTrunk, 3, 13, 2, 0, {{TQEV_CONNECTED}}, 1, 13},
      {kTrunk, 2, 12, 2, 0, {{TQEV_OFFHOOK}}, 1, 12},
      {kOther, 2, 11, 2, 0, {{TQEV_MONITOR_OFFHOOK}}, 1, 11},
      {kRec, 1, 11, 2, 0, {}, 1, 11},
      // ring with its count (offered at the second ring)
      {kRec, 2, 11, 3, 1, {{TQEV_MONITOR_RING, 1}}, 3, 11},
      {kMobile, 12, 11, 3, 1, {{TQEV_RING}}, 12, 11},
      {kMobile, 12, 11, 3, 2, {{TQEV_RING}, {TQEV_OFFERED}}, 13, 11},
      {kMobile, 13, 11, 3, 3, {{TQEV_RING}}, 13, 11},
      {kTrunk, 2, 12, 3, 1, {{TQEV_RING}}, 3, 12},
      {kTrunk, 2, 12, 3, 2, {{TQEV_RING}, {TQEV_OFFERED}}, 3, 13},
      // ring paused
      {kRec, 3, 11, 4, 0, {{TQEV_MONITOR_RING_OFF}}, 3, 11},
      {kTrunk, 3, 13, 4, 0, {{TQEV_RING_OFF}}, 3, 13},
      {kMobile, 13, 11, 4, 0, {{TQEV_RING_OFF}}, 13, 11},
      // ringing ended unanswered
      {kTrunk,
       3,
       13,
       5,
       0,
       {{TQEV_RING_DISAPPEAR}, {TQEV_DISCONNECTED}, {TQEV_RELEASECALL}},
       2,
       12},
      {kTrunk, 3, 20, 5, 0, {{TQEV_RING_DISAPPEAR}, {TQEV_RELEASECALL}}, 2, 12},
      {kRec, 3, 11, 5, 0, {{TQEV_MONITOR_RING_DISAPPEAR}}, 2, 11},
      // voice on and off
      {kRec, 1, 11, 13, 0, {{TQEV_VOXON}}, 1, 11},
      {kRec, 1, 11, 14, 0, {{TQEV_VOXOFF}}, 1, 11},
      {kRec, 1, 11, 14, 0, {}, 1, 11},
      // polarity, user value, flags, parameter answer, keys
      {kTrunk, 1, 14, 20, 0, {{TQEV_POLARITY_REVERSE}}, 1, 14},
      {kRec, 1, 11, 21, 7, {{TQEV_USERDEFINE, 7}}, 1, 11},
      {kRec, 1, 11, 34, 0, {{TQEV_CHFLAG_OFF}}, 1, 11},
      {kRec, 1, 11, 36, 1, {{TQEV_SYNCPARAM_RESP, 0}}, 1, 11},
      {kRec, 1, 11, 36, 0, {{TQEV_SYNCPARAM_RESP, -1}}, 1, 11},
      {kRec, 1, 11, 39, 0, {{TQEV_INTENTION_KEY}}, 1, 11},
      {kRec, 1, 11, 40, 0, {{TQEV_INVALIDNUM_KEY}}, 1, 11},
      // far end disconnected
      {kTrunk, 1, 14, 65, 0, {{TQEV_DISCONNECTED}}, 1, 12},
      {kMobile, 20, 11, 65, 0, {{TQEV_RELEASECALL}}, 12, 11},
      {kMobile, 14, 11, 65, 0, {{TQEV_DISCONNECTED}}, 12, 11},
      {kRec, 1, 11, 65, 0, {{TQEV_DISCONNECTED}}, 1, 11},
      // connected
      {kTrunk, 1, 16, 66, 0, {{TQEV_CONNECTED}}, 1, 14},
      {kMobile, 13, 11, 66, 0, {{TQEV_CONNECTED}}, 14, 11},
      // call ended, with the box's cause as a call result
      {kTrunk, 1, 14, 67, 2, {{TQEV_CALLEND, 3}}, 12, 14},
      {kMobile, 14, 11, 67, 3, {{TQEV_CALLEND, 4}}, 12, 11},
      {kTrunk, 1, 14, 67, 9, {{TQEV_CALLEND, 1}}, 12, 14},
      {kMobile, 14, 11, 67, 5, {{TQEV_CALLEND, 13}}, 12, 11},
      {kRec, 1, 11, 67, 2, {}, 1, 11},
      {kRec, 1, 11, 68, 0, {{TQEV_ALERTING}}, 1, 11},
      // outgoing call failed
      {kMobile, 14, 11, 69, 0, {{TQEV_CALLEND, 13}}, 12, 11},
      {kTrunk, 1, 16, 69, 0, {{TQEV_CALLEND, 13}}, 2, 12},
      {kTrunk, 1, 14, 69, 0, {}, 1, 14},
      // dropped, answered, third party, dialling
      {kTrunk, 1, 14, 71, 0, {{TQEV_DROPCALL}}, 1, 20},
      {kMobile, 14, 11, 71, 0, {{TQEV_DROPCALL}}, 20, 11},
      {kTrunk, 1, 14, 72, 0, {{TQEV_ANSWERED}}, 1, 14},
      {kMobile, 14, 11, 73, 5, {{TQEV_ADD3RDPARTY_RESP, 5}}, 14, 11},
      {kMobile, 14, 11, 75, 6, {{TQEV_ADD3RDPARTY_END, 6}}, 14, 11},
      {kMobile, 14, 11, 76, 4, {{TQEV_DIAL_ACK, 4}}, 14, 11},
      {kMobile, 14, 11, 77, 8, {{TQEV_DIALEND, 8}}, 14, 11},
      // mobile states
      {kMobile, 12, 11, 84, 0, {{TQEV_MOBILE_STATE17}}, 17, 11},
      {kMobile, 12, 11, 85, 0, {{TQEV_UNAVAILABLE}}, 11, 11},
      // a DTMF digit
      {kRec, 1, 11, 128, '5', {{TQEV_DTMF, '5'}}, 1, 11},
      // a command the table does not know
      {kRec, 1, 11, 99, 0, {}, 1, 11},
  };
  for (const CommandRow& row : rows) {
    // All rows share one test body, so the trace is what tells which row failed. The command is
    // widened to int, or the stream would print it as a character.
    SCOPED_TRACE(::testing::Message()
                 << "channel " << row.channel << " line " << row.line << " call " << row.call
                 << " command " << int{row.command} << " param " << row.param);
    ch(row.channel).line_state = row.line;
    ch(row.channel).call_state = row.call;
    control(row.channel, row.command, row.param);
    // This also empties the queue for the next row.
    EXPECT_EQ(events_of(row.channel), row.events);
    EXPECT_EQ(ch(row.channel).line_state, row.line_after);
    EXPECT_EQ(ch(row.channel).call_state, row.call_after);
  }
}

// Like CommandRow, with the voice state added: a block reports the present level, and the event
// comes from its difference to the stored one.
struct BlockRow {
  int channel;
  int line;
  int call;
  int vox;
  wire::LineStatus status;
  std::vector<Ev> events;
  int line_after;
  int call_after;
};

// The mobile row with value 5 must stay the last of the mobile rows: the check after the loop
// reads the 5 that its block left in mobile_status.
TEST_F(TavoChannelStateTest, EveryStatusBlockRowGivesItsEventsAndStates) {
  const std::vector<BlockRow> rows = {
      // on hook with a ring count is ringing; off hook first goes on hook
      {kRec, 1, 11, 0, {2, 0, 3}, {{TQEV_MONITOR_ONHOOK}, {TQEV_MONITOR_RING, 0}}, 3, 11},
      {kRec, 3, 11, 0, {2, 0, 4}, {}, 3, 11},
      {kRec, 3, 11, 0, {2, 0, 0}, {{TQEV_MONITOR_ONHOOK}}, 2, 11},
      {kRec, 2, 11, 0, {1, 0, 0}, {{TQEV_MONITOR_OFFHOOK}}, 1, 11},
      {kOther, 1, 11, 0, {2, 0, 0}, {}, 2, 11},
      {kTrunk, 2, 13, 0, {1, 0, 0}, {{TQEV_CONNECTED}}, 1, 14},
      {kTrunk, 2, 12, 0, {1, 0, 0}, {{TQEV_OFFHOOK}}, 1, 12},
      {kTrunk, 1, 19, 0, {2, 0, 0}, {{TQEV_DROPCALL}, {TQEV_RELEASECALL}}, 2, 12},
      // trunk on hook and unchanged: a drop runs its course
      {kTrunk, 2, 19, 0, {2, 0, 0}, {{TQEV_DROPCALL}}, 2, 20},
      {kTrunk, 2, 20, 0, {2, 0, 0}, {{TQEV_RELEASECALL}}, 2, 12},
      {kTrunk, 2, 12, 0, {2, 0, 0}, {}, 2, 12},
      {kRec, 2, 11, 0, {4, 0, 0}, {{TQEV_MONITOR_OFFLINE}}, 4, 11},
      // mobile states
      {kMobile, 12, 11, 0, {13, 0, 0}, {{TQEV_OFFERED}}, 13, 11},
      {kMobile, 13, 11, 0, {14, 0, 0}, {{TQEV_CONNECTED}}, 14, 11},
      {kMobile, 14, 11, 0, {15, 0, 0}, {{TQEV_DISCONNECTED}}, 15, 11},
      {kMobile, 19, 11, 0, {12, 0, 0}, {{TQEV_DROPCALL}}, 20, 11},
      {kMobile, 14, 11, 0, {12, 0, 0}, {{TQEV_RELEASECALL}}, 12, 11},
      {kMobile, 12, 11, 0, {11, 0, 0}, {{TQEV_UNAVAILABLE}}, 11, 11},
      {kMobile, 12, 11, 0, {17, 0, 0}, {{TQEV_MOBILE_STATE17}}, 17, 11},
      {kMobile, 12, 11, 0, {2, 0, 5}, {}, 2, 11},
      // voice activity, and a state the machine does not know
      {kRec, 2, 11, 0, {2, 1, 0}, {{TQEV_VOXON}}, 2, 11},
      {kRec, 2, 11, 1, {2, 0, 0}, {{TQEV_VOXOFF}}, 2, 11},
      {kRec, 2, 11, 0, {9, 0, 0}, {}, 2, 11},
  };
  for (const BlockRow& row : rows) {
    SCOPED_TRACE(::testing::Message()
                 << "channel " << row.channel << " line " << row.line << " call " << row.call
                 << " block " << int{row.status.line} << "/" << int{row.status.vox} << "/"
                 << int{row.status.value});
    ch(row.channel).line_state = row.line;
    ch(row.channel).call_state = row.call;
    // Set for each row, because the two voice rows start from opposite values: 0 with a block of 1
    // gives TQEV_VOXON, 1 with a block of 0 gives TQEV_VOXOFF.
    ch(row.channel).vox_state = row.vox;
    line_status(row.channel, row.status.line, row.status.vox, row.status.value);
    EXPECT_EQ(events_of(row.channel), row.events);
    EXPECT_EQ(ch(row.channel).line_state, row.line_after);
    EXPECT_EQ(ch(row.channel).call_state, row.call_after);
  }
  // The mobile status byte is the block's value.
  EXPECT_EQ(ch(kMobile).mobile_status, 5);
}

TEST_F(TavoChannelStateTest, RingCountsOnlyRiseAndOnHookClearsTheCaller) {
  ch(kRec).line_state = 2;
  for (const int n : {1, 1, 2})
    control(kRec, 3, n);
  // Three ring records give two events, since the second 1 is not above the count already seen.
  EXPECT_EQ(events_of(kRec), (std::vector<Ev>{{TQEV_MONITOR_RING, 1}, {TQEV_MONITOR_RING, 2}}));

  // A number sent as ready text raises TQEV_CID with param 0 even on this recording channel, where
  // a number decoded from FSK data or digits raises TQEV_MONITOR_CID.
  control(kRec, 64, 0, "5551234");
  EXPECT_EQ(caller(kRec), "5551234");
  control(kRec, 2);
  // Already off hook, so this one raises nothing.
  control(kRec, 2);
  control(kRec, 1);
  EXPECT_EQ(events_of(kRec),
            (std::vector<Ev>{{TQEV_CID}, {TQEV_MONITOR_OFFHOOK}, {TQEV_MONITOR_ONHOOK}}));
  EXPECT_EQ(caller(kRec), "");
}

TEST_F(TavoChannelStateTest, RepeatsAreDroppedAndGapsLogged) {
  // Online, with the supervisor's timers fresh so that it stays quiet.
  board_entry& b = h.instance.tables().boards[0];
  b.state_tick = b.last_heard = b.last_status_request = h.clock.tick();
  b.link_state = kLinkOnline;
  ch(kRec).line_state = 1;
  wire::ControlRecord r;
  r.command = 128;
  r.param = '1';
  // The first record may start anywhere: beginning at 10 is not logged as a gap.
  r.sequence = 10;
  send_bytes(wire::encode(r));
  send_bytes(wire::encode(r));  // a repeat
  r.sequence = 12;
  send_bytes(wire::encode(r));  // 11 went missing
  // Three records give two events: the repeat is dropped, while the record after the gap is still
  // handled.
  EXPECT_EQ(events_of(kRec), (std::vector<Ev>{{TQEV_DTMF, '1'}, {TQEV_DTMF, '1'}}));
  EXPECT_NE(h.logs().find("seq error: seq= 10, curseq= 12"), std::string::npos);

  // Numbers run as 32-bit values: 0xffffffff then 0 is no gap.
  r.sequence = -1;
  // From 12 to 0xffffffff is itself a jump and logs the second gap; the step on to 0 must add
  // none.
  send_bytes(wire::encode(r));
  r.sequence = 0;
  send_bytes(wire::encode(r));
  const std::string logs = h.logs();
  int gaps = 0;
  for (auto at = logs.find("seq error"); at != std::string::npos;
       at = logs.find("seq error", at + 1))
    ++gaps;
  EXPECT_EQ(gaps, 2);
}

TEST_F(TavoChannelStateTest, RecordsForChannelsOutsideTheBoxAreDropped) {
  // 4 is the first number past the box's 0 to 3, and 200 lies far beyond it.
  for (const int channel : {4, 31, 200})
    control(channel, 2);
  // Voice naming channels the box lacks, negative included.
  for (const std::int32_t channel : {4, -1, 1000}) {
    // Voice carries its channel as a signed 32-bit value, so -1 must be refused as well as numbers
    // that are too high; used as an index it would reach in front of the table.
    wire::VoiceRecord v;
    v.channel = channel;
    std::array<std::uint8_t, 168> bytes{};
    wire::encode(v, bytes);
    h.instance.link().messages().demux_dev_datagram(bytes, 0);
  }
  EXPECT_TRUE(h.drain().empty());
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(h.instance.link().voice_records(c), 0u);

  // The same path with a valid channel, to show that the zero counts above come from the channel
  // check and not from records that never got through.
  wire::VoiceRecord v;
  v.channel = 3;
  std::array<std::uint8_t, 168> bytes{};
  wire::encode(v, bytes);
  h.instance.link().messages().demux_dev_datagram(bytes, 0);
  EXPECT_EQ(h.instance.link().voice_records(3), 1u);
  EXPECT_EQ(ch(3).watchdog_voice_seen, 1);
}

TEST_F(TavoChannelStateTest, StatusReportsSetValuesAndLevelsWithinTheBox) {
  h.instance.tables().boards[0].status_channel_count = 4;
  // The entry count is read where the sequence number stands.
  sequence_ = 1000;
  const wire::StatusEntry values[] = {{0, 5}, {2, -3}, {9, 7}, {1, 8}};
  // send() writes 1000 into the field that holds the entry count, so the report claims far more
  // entries than its four. The reader sets channel 0 to 5 and channel 2 to -3, then stops at
  // channel 9, which the box lacks, so the entry for channel 1 is not applied.
  send(wire::status_report(values));
  EXPECT_EQ(ch(0).status_value, 5);
  EXPECT_EQ(ch(2).status_value, -3);
  EXPECT_EQ(ch(1).status_value, 0);  // after the entry outside the box: list ended
  const wire::LevelEntry levels[] = {{3, 0x1234}};
  send(wire::level_report(levels));
  EXPECT_EQ(ch(3).level, 0x1234);
  // Reports count as hearing from the box; the test does not advance the clock, so the two ticks
  // are equal.
  EXPECT_EQ(h.instance.tables().boards[0].last_heard, h.clock.tick());
}

TEST_F(TavoChannelStateTest, CallNotesAreQueuedForTheirChannels) {
  auto note = [&](int channel_byte, const std::string& session) {
    auto bytes = wire::encode(wire::CallNote{0, session, "note of " + session});
    // Byte 5 is the channel, counted from 1 in a note while control records count from 0: 1 is
    // channel 0 and 4 is channel 3. 0 names no channel and 5 is past the box, so those two notes
    // are dropped.
    bytes[5] = static_cast<std::uint8_t>(channel_byte);
    h.instance.link().messages().on_datagram(bytes, 0);
  };
  note(0, "none");
  note(5, "outside");
  note(1, "first");
  note(4, "last");
  tq_calllognote_info info{};
  // Notes come out in the order of arrival.
  ASSERT_EQ(h.instance.link().messages().take_note(&info), 0);
  EXPECT_EQ(info.channel, 0);
  EXPECT_STREQ(info.session_id, "first");
  EXPECT_STREQ(info.note, "note of first");
  ASSERT_EQ(h.instance.link().messages().take_note(&info), 0);
  EXPECT_EQ(info.channel, 3);
  // -1 stands for an empty queue, -3 for a null pointer.
  EXPECT_EQ(h.instance.link().messages().take_note(&info), -1);
  EXPECT_EQ(h.instance.link().messages().take_note(nullptr), -3);
  h.drain();
  // Two events for four notes: the dropped ones are not announced.
  EXPECT_EQ(h.count(TQEV_EDITCALLLOGNOTE), 2);
}

TEST_F(TavoChannelStateTest, FskCallerIdFromTheFixtureOnRecordAndTrunkChannels) {
  auto fixture = boxsim::testing::read_fixture("box_cid_fsk_single.hex");
  ASSERT_EQ(fixture.size(), 168u);
  std::array<std::uint8_t, 168> bytes{};
  std::copy(fixture.begin(), fixture.end(), bytes.begin());
  for (const auto& [channel, code] :
       {std::pair{kRec, TQEV_MONITOR_CID}, std::pair{kTrunk, TQEV_CID}}) {
    ch(channel).line_state = 3;
    // One fixture serves both channels, so its channel byte is rewritten. Byte 12 must change as
    // well, as the same sequence number again would be taken for a repeat.
    bytes[5] = static_cast<std::uint8_t>(channel);
    bytes[12] = static_cast<std::uint8_t>(sequence_++);
    send_bytes(bytes);
    EXPECT_EQ(events_of(channel), (std::vector<Ev>{{code, TQ_CID_FSK}}));
    EXPECT_EQ(caller(channel), "5551234");
  }
  // One caller ID per call: DTMF digits on hook now raise none.
  for (const char d : std::string("4567"))
    control(kRec, 128, d);
  // Well past the 400 that DTMF digits need to complete a number, so a missing event is not just a
  // late one.
  h.advance(1000);
  h.forget();
  EXPECT_FALSE(h.wait_event(TQEV_MONITOR_CID, kRec, std::chrono::milliseconds(300)));
}

TEST_F(TavoChannelStateTest, FskMessageSplitOverTwoRecordsCompletesWithTheSecond) {
  boxsim::FskCallerId cid;
  cid.number = "0123456789";
  const auto message = boxsim::encode_fsk(cid);
  ch(kRec).line_state = 3;
  // Six bytes are less than the whole message, so its checksum cannot match yet. The failure is
  // logged and raises no event, but the bytes are kept for the second record to complete.
  send(wire::caller_id_data(kRec, std::span(message).first(6)));
  EXPECT_TRUE(events_of(kRec).empty());
  EXPECT_NE(h.logs().find("dev0: fsk callerid checksum failed"), std::string::npos);
  send(wire::caller_id_data(kRec, std::span(message).subspan(6)));
  EXPECT_EQ(events_of(kRec), (std::vector<Ev>{{TQEV_MONITOR_CID, TQ_CID_FSK}}));
  EXPECT_EQ(caller(kRec), "0123456789");
}

TEST_F(TavoChannelStateTest, CallerIdByteCountIsClampedToTheRecord) {
  boxsim::FskCallerId cid;
  cid.number = "5550100";
  const auto message = boxsim::encode_fsk(cid);
  wire::ControlRecord r = wire::caller_id_data(kRec, message);
  // param holds the byte count. 100000 is far more than a 168-byte record can hold, so a reader
  // that used it as it stands would run past the end. The message must still decode with whatever
  // follows it in the record.
  r.param = 100000;
  send(r);
  EXPECT_EQ(events_of(kRec), (std::vector<Ev>{{TQEV_MONITOR_CID, TQ_CID_FSK}}));
  EXPECT_EQ(caller(kRec), "5550100");
}

TEST_F(TavoChannelStateTest, UnknownBoxesFillTheRequestRingButStillRaiseEvents) {
  const auto bytes = wire::encode(wire::connect_request("NOBODY"));
  const dev_record request{std::span(bytes)};
  // 0x7f000100 + i is the address 127.0.1.i, so each of the 64 requests has its own sender. The
  // last one, i = 63, finds the ring full: it is logged and still raises its event, but is not
  // queued.
  for (std::uint32_t i = 0; i < 64; ++i)
    h.instance.link().on_connection_request(request, {0x7f000100 + i, 6000});
  // The same sender again within 8 s: neither queued nor reported.
  h.instance.link().on_connection_request(request, {0x7f000100 + 63, 6000});
  h.drain();
  // The repeat came from sender 63, which never got into the ring, so recent senders are
  // remembered apart from the queue.
  EXPECT_EQ(h.count(TQEV_NETDEV_CONNREQFAIL), 64);
  EXPECT_NE(h.logs().find("conn req info buf is full!"), std::string::npos);
  tq_connreq_info info{};
  int queued = 0;
  while (h.instance.link().take_connreq(&info) == 0) {
    EXPECT_STREQ(info.serial, "NOBODY");
    EXPECT_EQ(info.address, "127.0.1." + std::to_string(queued));
    ++queued;
  }
  EXPECT_EQ(queued, 63);
}

TEST_F(TavoChannelStateTest, DtmfCallerIdCompletesAfterTheSilence) {
  ch(kRec).line_state = 2;
  // The leading zeros do not become part of the number: 00012 is read back as 12.
  for (const char d : std::string("00012"))
    control(kRec, 128, d);
  h.drain();
  h.advance(400);  // not more than Timeout yet
  // advance() moves the library's clock, while this wait runs in real time and gives the library a
  // chance to act too early.
  EXPECT_FALSE(h.wait_event(TQEV_MONITOR_CID, kRec, std::chrono::milliseconds(250)));
  h.advance(1);
  // The silence is now 401, which is more than 400.
  const auto e = h.wait_event(TQEV_MONITOR_CID, kRec);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->param, TQ_CID_DTMF);
  EXPECT_EQ(e->param2, 0);
  EXPECT_EQ(caller(kRec), "12");

  // A second one goes to the second number; a third never comes.
  h.forget();
  for (const char d : std::string("987"))
    control(kRec, 128, d);
  h.advance(401);
  const auto second = h.wait_event(TQEV_MONITOR_CID, kRec);
  ASSERT_TRUE(second);
  // param2 tells which of the two numbers was filled, 0 or 1, and is the index that get_callerid2
  // takes.
  EXPECT_EQ(second->param2, 1);
  char text[128];
  ASSERT_EQ(h.instance.caller_id_reads().get_callerid2(kRec, text, 1), 0);
  EXPECT_STREQ(text, "987");
  EXPECT_EQ(h.instance.caller_id_reads().get_callerid2(kRec, text, 2), -2);
  ASSERT_EQ(h.instance.caller_id_reads().get_ch_verifyinfo(kRec, 1, text), 0);
  EXPECT_STREQ(text, "987");
  EXPECT_EQ(h.instance.caller_id_reads().get_ch_verifyinfo(kRec, 3, text), -2);

  // Digits after off hook are the DTMF verify text.
  control(kRec, 2);
  control(kRec, 128, '4');
  control(kRec, 18, 0, "4");
  control(kRec, 18, 0, "47");
  control(kRec, 18, 0, "9");  // shorter: kept as it was
  ASSERT_EQ(h.instance.caller_id_reads().get_ch_verifyinfo(kRec, 2, text), 0);
  EXPECT_STREQ(text, "47");
  h.drain();
  // Three verify texts raise a single event, so the arrival of a text is not enough to announce
  // it.
  EXPECT_EQ(h.count(TQEV_DTMF_VERIFY), 1);
}

TEST_F(TavoChannelStateTest, CallerIdVerifyReplacesTheNumberThatDiffers) {
  control(kTrunk, 64, 0, "111");
  control(kTrunk, 17, 1, "111");  // the same: nothing
  // The record's param counts the numbers from 1 and the event's param2 from 0: param 1 with 222
  // gives {1, 0}, param 2 with 333 gives {1, 1}.
  control(kTrunk, 17, 1, "222");
  control(kTrunk, 17, 2, "333");
  // Raises no event and leaves 222 in place.
  control(kTrunk, 17, 1, "");
  // The called number is kept apart from the caller's and read with get_calleeid; param 4 passes
  // into the event.
  control(kTrunk, 70, 4, "5550000");
  EXPECT_EQ(events_of(kTrunk),
            (std::vector<Ev>{
                {TQEV_CID}, {TQEV_CID_VERIFY, 1, 0}, {TQEV_CID_VERIFY, 1, 1}, {TQEV_MAKECALL, 4}}));
  char text[64];
  ASSERT_EQ(h.instance.caller_id_reads().get_callerid2(kTrunk, text, 0), 0);
  EXPECT_STREQ(text, "222");
  ASSERT_EQ(h.instance.caller_id_reads().get_calleeid(kTrunk, text), 0);
  EXPECT_STREQ(text, "5550000");
  // Types other than 1, 3 and 5 have no caller number.
  EXPECT_EQ(h.instance.caller_id_reads().get_callerid(kOther, text), -1);
  // get_callerid2 is narrower than get_callerid: it refuses the type 5 channel as well.
  EXPECT_EQ(h.instance.caller_id_reads().get_callerid2(kMobile, text, 0), -1);
}

}  // namespace
}  // namespace kelvane::tavolink
