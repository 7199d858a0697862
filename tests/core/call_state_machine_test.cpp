// The call state machine on the scripted device: what each event does to a
// line, its recording and its call record.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pump_fixture.h"

namespace kelvane::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::PumpTest;

struct EventCase {
  std::string name;
  // May be empty, and then the fixture's defaults stand; check is called without such a test and
  // must be given.
  std::function<void(PumpTest&)> setup;
  std::vector<DeviceEvent> events;  // each one pass, the clock 5 s on after each
  std::function<void(PumpTest&)> check;
};

// The parameter comes first: UBSan refuses a vptr that lies beyond the large fixture.
class EventTest : public ::testing::WithParamInterface<EventCase>, public PumpTest {};

// Each event gets a pass of its own, so two events lie 5 s apart, and another 5 s have gone by
// when check runs.
TEST_P(EventTest, Handles) {
  const EventCase& c = GetParam();
  if (c.setup) c.setup(*this);
  for (const DeviceEvent& e : c.events) {
    Pump({e});
    Advance(5s);
  }
  c.check(*this);
}

// The cases use 1 for key control, 2 for voice control and 4 for remote mode; those that set no
// mode rely on the fixture starting in voltage control.
void Mode(PumpTest& t, int mode) {
  t.Channel(1, [mode](AChanInfo& ch) { ch.StartMode = mode; });
}

// Channel 1's call records.
std::vector<ACallLogInfo> Records(PumpTest& t) {
  // A copy of all the rows in the store, with no filter by channel; that is enough because the
  // cases send events to channel 1 alone.
  return t.store_.rows;
}

// Channel indexes count from 0 but the log counts from 1, so channel 1 is logged as 通道2. RecState
// 1 is idle and 2 is recording.
INSTANTIATE_TEST_SUITE_P(
    Codes, EventTest,
    ::testing::Values(
        EventCase{"RingsOpenASession",
                  {},
                  {{kEvRing, 1, 0}, {kEvMonitorRing, 1, 0}},
                  [](PumpTest& t) {
                    // Both ring codes count toward the same call: the first ring comes at 0 s and
                    // the second one pass later, which gives Rings 2 and a span of 5 s.
                    const AChanInfo ch = t.Ch(1);
                    EXPECT_TRUE(ch.Incoming);
                    EXPECT_EQ(ch.Rings, 2);
                    EXPECT_EQ(ch.LastRingTime - ch.FirstRingTime, 5s);
                    EXPECT_FALSE(ch.SessionID.empty());
                    EXPECT_TRUE(t.Logged("[通道2] 振铃[第2次]\r\n"));
                  }},
        EventCase{"AnsweredCallInVoltageControl",
                  [](PumpTest& t) {
                    // The * and # are stripped from the caller ID, so the record holds 5551234.
                    t.device_.caller_ids[1] = "*555#1234";
                    t.Settings([](core::Settings& s) { s.SessionIDInfo.SendToDevice = true; });
                  },
                  {{kEvRing, 1, 0}, {kEvMonitorOffHook, 1, 0}, {kEvMonitorOnHook, 1, 0}},
                  [](PumpTest& t) {
                    // Ring at 0 s, off hook at 5 s, on hook at 10 s: 5 s of ringing, then 5 s of
                    // recording.
                    const auto rows = Records(t);
                    ASSERT_EQ(rows.size(), 1u);
                    EXPECT_EQ(rows[0].CallType, call_type::kIncoming);
                    EXPECT_EQ(rows[0].CallerID, "5551234");
                    EXPECT_EQ(rows[0].Rings, 1);
                    EXPECT_EQ(rows[0].RingSecs, 5);
                    EXPECT_EQ(rows[0].DuringTime, "00:00:05");
                    const auto sent = t.device_.calls_named("client_msg");
                    ASSERT_EQ(sent.size(), 1u);
                    EXPECT_EQ(sent[0].b, kClientMsgSessionID);
                    // The channel has already dropped its session ID, so the one sent to the
                    // device is compared with the record's.
                    EXPECT_EQ(sent[0].text, rows[0].SeqID);
                    EXPECT_EQ(t.Ch(1).RecState, 1);
                    EXPECT_EQ(t.Ch(1).LineState, 0);
                    EXPECT_TRUE(t.Ch(1).SessionID.empty());
                  }},
        EventCase{"OutgoingCallWaitsForPolarityReversal",
                  [](PumpTest& t) {
                    t.Settings([](core::Settings& s) { s.RecInfo.PolarityEnable = true; });
                  },
                  {{kEvMonitorOffHook, 1, 0}, {kEvPolarityReverse, 1, 0}},
                  [](PumpTest& t) {
                    // The two events together must lead to a single record call.
                    EXPECT_EQ(t.device_.calls_named("record").size(), 1u);
                    EXPECT_EQ(t.Ch(1).RecState, 2);
                    EXPECT_TRUE(t.Logged("[通道2] 检测到线路极性反转"));
                  }},
        EventCase{
            "SecondPolarityReversalStops",
            [](PumpTest& t) {
              // The line has a start mode of its own, so its own polarity flag counts: the
              // reversal at 5 s starts the recording and the one at 10 s ends it and files the
              // record.
              t.Channel(1, [](AChanInfo& ch) {
                ch.LinePro.RecordStartMode = start_mode::kVoltage;
                ch.LinePro.PolarityEnable = true;
              });
            },
            {{kEvMonitorOffHook, 1, 0}, {kEvPolarityReverse, 1, 0}, {kEvPolarityReverse, 1, 0}},
            [](PumpTest& t) {
              EXPECT_EQ(t.Ch(1).RecState, 1);
              ASSERT_EQ(Records(t).size(), 1u);
              EXPECT_EQ(Records(t)[0].CallType, 1);
            }},
        EventCase{"PolarityFlagOfGlobalModeIgnoredForOwnMode",
                  [](PumpTest& t) {
                    // The global flag is on, but a line with its own mode goes by its own flag,
                    // which is left unset here, so off hook alone starts the recording.
                    t.Settings([](core::Settings& s) { s.RecInfo.PolarityEnable = true; });
                    t.Channel(1, [](AChanInfo& ch) {
                      ch.LinePro.RecordStartMode = start_mode::kVoltage;
                    });
                  },
                  {{kEvMonitorOffHook, 1, 0}},
                  [](PumpTest& t) { EXPECT_EQ(t.Ch(1).RecState, 2); }},
        EventCase{"OffHookInKeyControlDoesNotRecord",
                  [](PumpTest& t) { Mode(t, 1); },
                  {{kEvMonitorOffHook, 1, 0}},
                  [](PumpTest& t) {
                    // The line state follows the hook even though the recording waits for keys.
                    EXPECT_EQ(t.Ch(1).RecState, 1);
                    EXPECT_EQ(t.Ch(1).LineState, 1);
                  }},
        EventCase{"ConnectedStartsInVoltageControl",
                  {},
                  {{kEvMakeCall, 1, 0}, {kEvConnected, 1, 0}},
                  [](PumpTest& t) {
                    // No hook event is sent: the connection itself starts the recording.
                    EXPECT_TRUE(t.Ch(1).Connected);
                    EXPECT_EQ(t.Ch(1).RecState, 2);
                    EXPECT_TRUE(t.Logged("[通道2] 通话已连接"));
                  }},
        EventCase{"MakeCallTakesTheCallee",
                  [](PumpTest& t) { t.device_.callee_ids[1] = "5550100"; },
                  {{kEvMakeCall, 1, 0}},
                  [](PumpTest& t) {
                    EXPECT_TRUE(t.Ch(1).Outgoing);
                    EXPECT_EQ(t.Ch(1).Dialled, "5550100");
                    // Dialling out alone marks the line as in use, without a hook event.
                    EXPECT_EQ(t.Ch(1).LineState, 1);
                    EXPECT_TRUE(t.Logged("[通道2] 拨打 5550100 ..."));
                  }},
        EventCase{"VoiceControlRecordsWhileVoice",
                  [](PumpTest& t) { Mode(t, 2); },
                  {{kEvVoxOn, 1, 0}, {kEvVoxOff, 1, 0}},
                  [](PumpTest& t) {
                    ASSERT_EQ(Records(t).size(), 1u);
                    // Type 3 is the record of a recording started by voice, unlike the type 1 that
                    // an off hook without a ring gives.
                    EXPECT_EQ(Records(t)[0].CallType, 3);
                    EXPECT_FALSE(t.Ch(1).VoxOn);
                    EXPECT_TRUE(t.Logged("[通道2] 检测到线路上的声音已消失"));
                  }},
        EventCase{"RemoteModeStartsByVoice",
                  [](PumpTest& t) { Mode(t, 4); },
                  {{kEvVoxOn, 1, 0}},
                  [](PumpTest& t) { EXPECT_EQ(t.Ch(1).RecState, 2); }},
        EventCase{"RemoteModeByKeyIgnoresVoice",
                  [](PumpTest& t) {
                    Mode(t, 4);
                    // With this flag voice is only noted in VoxOn and no longer starts a
                    // recording, as it does in the case above.
                    t.Settings([](core::Settings& s) { s.RecInfo.WPRecStartByKey = true; });
                  },
                  {{kEvVoxOn, 1, 0}},
                  [](PumpTest& t) {
                    EXPECT_TRUE(t.Ch(1).VoxOn);
                    EXPECT_EQ(t.Ch(1).RecState, 1);
                  }},
        EventCase{"VoiceInVoltageControlIsOnlyNoted",
                  {},
                  {{kEvVoxOn, 1, 0}},
                  [](PumpTest& t) {
                    EXPECT_TRUE(t.Ch(1).VoxOn);
                    EXPECT_EQ(t.Ch(1).RecState, 1);
                    // The text is searched without a channel prefix, so a message for any channel
                    // would fail the test.
                    EXPECT_FALSE(t.Logged("检测到线路上出现声音"));
                  }},
        EventCase{"UserDefinePausesAndResumes",
                  {},
                  {{kEvMonitorOffHook, 1, 0}, {kEvUserDefine, 1, 1}},
                  [](PumpTest& t) {
                    EXPECT_EQ(t.Ch(1).RecPaused, 1);
                    // Pumped here and not listed in events, because the paused state has to be
                    // seen before it is undone. Data 1 pauses and 2 resumes; the device gets 1,
                    // then 0.
                    t.Pump({{kEvUserDefine, 1, 2}});
                    EXPECT_EQ(t.Ch(1).RecPaused, 0);
                    const auto pause = t.device_.calls_named("set_channel");
                    ASSERT_EQ(pause.size(), 2u);
                    EXPECT_EQ(pause[0].b, kChannelParamPause);
                    EXPECT_EQ(pause[0].c, 1);
                    EXPECT_EQ(pause[1].c, 0);
                    EXPECT_TRUE(t.Logged("[通道2] rcv UserDefine evt, data 2"));
                  }},
        EventCase{"UserDefinePauseNeedsARecording",
                  {},
                  {{kEvUserDefine, 1, 1}},
                  [](PumpTest& t) {
                    EXPECT_EQ(t.Ch(1).RecPaused, 0);
                    // With no recording running, neither the channel's flag nor the device is
                    // touched.
                    EXPECT_TRUE(t.device_.calls_named("set_channel").empty());
                  }},
        EventCase{"ChannelFlag",
                  {},
                  {{kEvChanFlagOn, 1, 7}},
                  [](PumpTest& t) {
                    EXPECT_EQ(t.Ch(1).ChanFlag, 1);
                    EXPECT_EQ(t.Ch(1).ChanFlagValue, 7);
                    t.Pump({{kEvChanFlagOff, 1, 7}});
                    // The off event clears the value as well, although it carries 7 itself.
                    EXPECT_EQ(t.Ch(1).ChanFlag, 0);
                    EXPECT_EQ(t.Ch(1).ChanFlagValue, 0);
                  }},
        EventCase{"KeyMarks",
                  [](PumpTest& t) { t.Channel(1, [](AChanInfo& ch) { ch.Dialled = "404"; }); },
                  {{kEvMessageKey, 1, 0}, {kEvIntentionKey, 1, 0}, {kEvInvalidNumberKey, 1, 0}},
                  [](PumpTest& t) {
                    EXPECT_TRUE(t.Ch(1).VoiceMessage);
                    EXPECT_TRUE(t.Ch(1).Interested);
                    EXPECT_TRUE(t.Ch(1).InvalidNumber);
                    // The invalid number key writes out what Dialled holds at that moment, as one
                    // line ending in CRLF.
                    EXPECT_EQ(t.home_.Read("RecLogs/NotExistNums.txt"), "404\r\n");
                  }},
        EventCase{"CallerVerifyReplacesTheCaller",
                  [](PumpTest& t) {
                    // The pair is the channel and then which number is meant: 1 for the caller, 2
                    // for the dialled one. Only digits are kept, so this becomes 1234.
                    t.device_.verify_texts[{1, 1}] = "*12#34D";
                  },
                  {{kEvRing, 1, 0}, {kEvCidVerify, 1, 0}},
                  [](PumpTest& t) { EXPECT_EQ(t.Ch(1).CallerID, "1234"); }},
        EventCase{"DialledVerifyReplacesShorterDigits",
                  [](PumpTest& t) {
                    // Without the letter this is 1234, longer than the 12 collected so far, and so
                    // it takes its place.
                    t.device_.verify_texts[{1, 2}] = "12A34";
                    t.Channel(1, [](AChanInfo& ch) { ch.Dialled = "12"; });
                  },
                  {{kEvMonitorOffHook, 1, 0}, {kEvDtmfVerify, 1, 0}},
                  [](PumpTest& t) { EXPECT_EQ(t.Ch(1).Dialled, "1234"); }},
        EventCase{"CallerIdOfOutgoingVoiceControlCallIsPassedOver",
                  [](PumpTest& t) {
                    // With no ring before it, the call counts as outgoing in voice control, and
                    // the number the device offers is not taken.
                    Mode(t, 2);
                    t.device_.caller_ids[1] = "777";
                  },
                  {{kEvMonitorCid, 1, 1}},
                  [](PumpTest& t) { EXPECT_EQ(t.Ch(1).CallerID, ""); }},
        EventCase{"CallerIdKind",
                  [](PumpTest& t) { t.device_.caller_ids[1] = "777"; },
                  {{kEvRing, 1, 0}, {kEvCid, 1, 2}},
                  [](PumpTest& t) {
                    EXPECT_EQ(t.Ch(1).CallerID, "777");
                    // The kind is the data value of the event, while the number itself is read
                    // from the device.
                    EXPECT_EQ(t.Ch(1).CallerIDKind, 2);
                  }}),
    [](const auto& info) { return info.param.name; });

// The end of a call: which record each ending writes.
struct EndCase {
  std::string name;
  std::vector<DeviceEvent> events;
  // When this is 0, the type and the note below are not compared.
  int records;
  // 1 is an outgoing call that was recorded, 2 a missed call and 4 an outbound call that nobody
  // answered.
  int call_type;
  // 未接 stands for not answered and 空号 for a number that does not exist.
  std::string note;
};

// The parameter comes first: UBSan refuses a vptr that lies beyond the large fixture.
class CallEndTest : public ::testing::WithParamInterface<EndCase>, public PumpTest {};

TEST_P(CallEndTest, WritesTheRecordOfItsKind) {
  const EndCase& c = GetParam();
  // Turns on the notices collected in activity_, whose last entry is checked below.
  Settings([](core::Settings& s) { s.PlayAtStart.MntAtRecStart = true; });
  for (const DeviceEvent& e : c.events) {
    Pump({e});
    Advance(5s);
  }
  // Fatal on a mismatch, because rows[0] is read next.
  ASSERT_EQ(static_cast<int>(store_.rows.size()), c.records);
  if (c.records > 0) {
    EXPECT_EQ(store_.rows[0].CallType, c.call_type);
    EXPECT_EQ(store_.rows[0].CNote, c.note);
  }
  // Whatever the ending, and even when no record is written, the channel must be back at rest with
  // no rings or session left over for the next call.
  const AChanInfo ch = Ch(1);
  EXPECT_EQ(ch.Rings, 0);
  EXPECT_TRUE(ch.SessionID.empty());
  EXPECT_EQ(ch.RecState, rec_state::kFree);
  ASSERT_FALSE(activity_.empty());
  EXPECT_EQ(activity_.back(), std::make_pair(1, false));
}

// An on hook after a ring already clears the call, so the disconnect after it finds nothing to
// file, while rings followed directly by a disconnect give a missed call. An outbound call gets
// type 1 only if it was connected first; the invalid number key leaves the type at 4 and changes
// just the note.
INSTANTIATE_TEST_SUITE_P(
    Endings, CallEndTest,
    ::testing::Values(
        EndCase{"DisconnectAfterRingsIsMissed",
                {{kEvRing, 1, 0}, {kEvRing, 1, 0}, {kEvDisconnected, 1, 0}},
                1,
                2,
                ""},
        EndCase{"OnHookBetweenRingsAndDisconnectLeavesNoRecord",
                {{kEvRing, 1, 0}, {kEvMonitorOnHook, 1, 0}, {kEvDisconnected, 1, 0}},
                0,
                0,
                ""},
        EndCase{"ReleaseOfUnansweredOutbound",
                {{kEvMakeCall, 1, 0}, {kEvReleaseCall, 1, 0}},
                1,
                4,
                "未接"},
        EndCase{"DisconnectOfUnansweredOutbound",
                {{kEvMakeCall, 1, 0}, {kEvDisconnected, 1, 0}},
                1,
                4,
                "未接"},
        EndCase{"ReleaseOfNumberThatDoesNotExist",
                {{kEvMakeCall, 1, 0}, {kEvInvalidNumberKey, 1, 0}, {kEvReleaseCall, 1, 0}},
                1,
                4,
                "空号"},
        EndCase{"AnsweredOutboundReleased",
                {{kEvMakeCall, 1, 0}, {kEvConnected, 1, 0}, {kEvReleaseCall, 1, 0}},
                1,
                1,
                ""},
        EndCase{"OfflineStopsTheRecording",
                {{kEvMonitorOffHook, 1, 0}, {kEvMonitorOffline, 1, 0}},
                1,
                1,
                ""},
        EndCase{
            "CallEndStopsTheRecording", {{kEvMonitorOffHook, 1, 0}, {kEvCallEnd, 1, 0}}, 1, 1, ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(PumpTest, OnHookLeavesOtherModesRecording) {
  Channel(1, [](AChanInfo& ch) { ch.StartMode = start_mode::kVoice; });
  // All three in one pass: voice starts the recording, then the hook events open and close a call
  // around it. Only the loss of voice would end it in this mode, so no record is filed yet.
  Pump({{kEvVoxOn, 1, 0}, {kEvMonitorOffHook, 1, 0}, {kEvMonitorOnHook, 1, 0}});
  EXPECT_EQ(Ch(1).RecState, 2);
  EXPECT_TRUE(Ch(1).SessionID.empty());  // the call is over, the recording is not
  EXPECT_TRUE(store_.rows.empty());
}

TEST_F(PumpTest, OffHookPlaysTheStartSoundAndFollowsTheLine) {
  Settings([](core::Settings& s) {
    s.PlayAtStart.PlayAtRecStart = true;
    s.PlayAtStart.MntAtRecStart = true;
  });
  Pump({{kEvRing, 1, 0}, {kEvMonitorOffHook, 1, 0}, {kEvMonitorOffHook, 2, 0}});
  const fs::path system = home_.path() / "System";
  // Channel 1 rang before it went off hook and gets in.wav; channel 2 did not ring and gets
  // out.wav.
  EXPECT_EQ(sounds_, (std::vector<fs::path>{system / "in.wav", system / "out.wav"}));
  EXPECT_EQ(activity_, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}}));
}

TEST_F(PumpTest, CallNoteIsAnsweredOnTheEventsChannel) {
  Pump({{kEvMonitorOffHook, 1, 0}});
  const std::string sid = Ch(1).SessionID;
  // The note names channel 1 and its session while the events below arrive on channel 2, which
  // shows that the note goes to the former and the answer to the latter.
  device_.call_notes.push_back({1, sid, "call back"});
  device_.call_notes.push_back({99, "S-9", "lost"});
  // Each event takes one note from the device, in the order they were queued.
  Pump({{kEvEditCallNote, 2, 0}, {kEvEditCallNote, 2, 0}, {kEvEditCallNote, 2, 0}});
  EXPECT_EQ(Ch(1).Note, "call back");
  const auto answers = device_.calls_named("set_channel");
  ASSERT_EQ(answers.size(), 2u);  // the third event finds no note
  EXPECT_EQ(answers[0].a, 2);
  EXPECT_EQ(answers[0].b, kChannelParamCallNoteAnswer);
  // The answer is 1 for a note that was applied or 0 for one that was not, directly followed by
  // the session ID.
  EXPECT_EQ(answers[0].text, "1" + sid);
  EXPECT_EQ(answers[1].text, "0S-9");
}

TEST_F(PumpTest, ForbiddenNumberDialledMidCallDeletesTheRecording) {
  {
    // Locked in a block of its own, so that the list is free again before any event is handled.
    std::lock_guard lock(state_.ForbiddenNumbersLock);
    state_.ForbiddenNumbers = {"900"};
  }
  Pump({{kEvMonitorOffHook, 1, 0}});
  TouchRecording(1);
  // Read while the recording runs, so the check for the deleted file does not depend on what the
  // channel holds after the stop.
  const fs::path file = Ch(1).WaveFullPath;
  // 90 is only the beginning of 900 and must not stop anything; the next key completes the number.
  Keys(1, "90");
  EXPECT_EQ(Ch(1).RecState, 2);
  Keys(1, "0");
  EXPECT_EQ(Ch(1).RecState, 1);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(device_.calls_named("terminate").size(), 1u);
  EXPECT_FALSE(Ch(1).Forbidden);
  EXPECT_TRUE(Logged("[通道2] 停止录音，原因 - 号码 900 禁止录音"));
  Advance(5s);
  // The end of the call must not file a record for the recording that was deleted.
  Pump({{kEvMonitorOnHook, 1, 0}});
  EXPECT_TRUE(store_.rows.empty());
}

TEST_F(PumpTest, KeysCollectDialledDigits) {
  Channel(1, [](AChanInfo& ch) { ch.StartMode = start_mode::kKeys; });
  Keys(1, "*1A");  // on hook: a pre-ring caller ID and digits of key control
  // The pre-ring caller ID keeps digits only, while the dialled number keeps the * too; both drop
  // the A.
  EXPECT_EQ(Ch(1).PreRingDtmf, "1");
  EXPECT_EQ(Ch(1).Dialled, "*1");
  Settings([](core::Settings& s) {
    s.DtmfInfo.LimitMaxLen = true;
    s.DtmfInfo.MaxLen = 4;
  });
  Pump({{kEvMonitorOffHook, 1, 0}});
  // Two of the four places are already taken by *1, so 2 and 3 still fit; 4 and 5 are logged but
  // not stored.
  Keys(1, "2345");
  EXPECT_EQ(Ch(1).Dialled, "*123");
  EXPECT_TRUE(Logged("[通道2] 检测到按键码[5]"));
}

TEST_F(PumpTest, DigitsStopAfterTheLimitInVoltageControl) {
  Settings([](core::Settings& s) {
    s.DtmfInfo.StopRecvWhenHookCtrl = true;
    s.DtmfInfo.StopRecvSecs = 30;
  });
  Pump({{kEvMonitorOffHook, 1, 0}});
  // The limit is inclusive: a key exactly 30 s after off hook is kept, and one at 31 s is dropped.
  Advance(30s);
  Keys(1, "1");
  Advance(1s);
  Keys(1, "2");
  EXPECT_EQ(Ch(1).Dialled, "1");
}

// Key control: the keys typed and what the line does.
struct KeyCase {
  std::string name;
  int mode;
  std::string start;  // RecStartKey, or WPRecStartKey in mode 4
  std::string stop;   // RecStopKey, or WPRecStopKey in mode 4
  std::string keys;   // '_' waits 4 s
  int rec_state;
  // What is left of a key sequence not yet finished; one that starts or stops a recording leaves
  // it empty.
  std::string buffer;
};

// The parameter comes first: UBSan refuses a vptr that lies beyond the large fixture.
class KeyControlTest : public ::testing::WithParamInterface<KeyCase>, public PumpTest {};

TEST_P(KeyControlTest, StartsByKeys) {
  const KeyCase& c = GetParam();
  // Both pairs get the same keys, so a case needs only its mode to choose between them.
  // WPRecStartByKey makes mode 4 wait for the start key and not for voice.
  Settings([&c](core::Settings& s) {
    s.RecInfo.RecStartKey = c.start;
    s.RecInfo.RecStopKey = c.stop;
    s.RecInfo.WPRecStartKey = c.start;
    s.RecInfo.WPRecStopKey = c.stop;
    s.RecInfo.WPRecStartByKey = true;
  });
  Channel(1, [&c](AChanInfo& ch) { ch.StartMode = c.mode; });
  // Off hook does not start a recording in these modes, so any start comes from the keys.
  Pump({{kEvMonitorOffHook, 1, 0}});
  for (char k : c.keys) {
    if (k == '_')
      Advance(4s);
    else
      Keys(1, std::string(1, k));
  }
  EXPECT_EQ(Ch(1).RecState, c.rec_state);
  EXPECT_EQ(Ch(1).KeyCtrl.KeyBuffer, c.buffer);
}

// A wrong key cuts the buffer back to the part that can still begin the sequence: for *1, typing
// **1 keeps the second * and then starts, while *2 leaves nothing. After a 4 s pause the buffer
// begins again with the new key. A start key of three keys is not cut back: with *12, typing 1*12
// uses up 1*1 and leaves 2. X matches one key, except the stop key. A remote stop key is cut back:
// for #56, typing #5#56 keeps the second # and then stops.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyControlTest,
    ::testing::Values(KeyCase{"StarOne", 1, "*1", "#", "**1", 2, ""},
                      KeyCase{"CutBackToNothing", 1, "*1", "#", "*2", 1, ""},
                      KeyCase{"CutBackThenStart", 1, "*1", "#", "*2*1", 2, ""},
                      KeyCase{"SlowKeysStartAgain", 1, "*1", "#", "*_1", 1, "1"},
                      KeyCase{"ThreeKeyStartNotCutBack", 1, "*12", "#", "1*12", 1, "2"},
                      KeyCase{"AnyTwoKeys", 1, "XX", "#", "73", 2, ""},
                      KeyCase{"SingleXIsNotTheStopKey", 1, "X", "#", "#", 1, "#"},
                      KeyCase{"SingleX", 1, "X", "#", "5", 2, ""},
                      KeyCase{"RemoteStartKey", 4, "*5", "#5", "*5", 2, ""},
                      KeyCase{"RemoteStopKeyCutBack", 4, "*5", "#56", "*5#5#56", 1, ""},
                      KeyCase{"RemoteStopKeyPartly", 4, "*5", "#56", "*5#5#", 2, "#"}),
    [](const auto& info) { return info.param.name; });

TEST_F(PumpTest, KeyStopThenRestartNeedsASecond) {
  Settings([](core::Settings& s) {
    s.RecInfo.RecStartKey = "*1";
    s.RecInfo.RecStopKey = "#1";
  });
  Channel(1, [](AChanInfo& ch) { ch.StartMode = start_mode::kKeys; });
  Pump({{kEvMonitorOffHook, 1, 0}});
  Keys(1, "*1");
  Advance(5s);
  // The stop files the record and resets the call, but no on hook was sent, so keys can start a
  // recording again.
  Keys(1, "#1");
  EXPECT_EQ(Ch(1).RecState, 1);
  ASSERT_EQ(store_.rows.size(), 1u);
  EXPECT_TRUE(Ch(1).Dialled.empty());  // the call was reset
  // Typed at the same moment as the stop, so it is refused with an error in the log and does not
  // stay in the buffer as the first half of a new start.
  Keys(1, "*");
  EXPECT_TRUE(Logged("错误\ts error\r\n"));
  EXPECT_TRUE(Ch(1).KeyCtrl.KeyBuffer.empty());
  Advance(1s);
  Keys(1, "*1");
  EXPECT_EQ(Ch(1).RecState, 2);
}

TEST_F(PumpTest, RemoteStopKeyLeavesTheStopPending) {
  // WPRecStartByKey is left off so that voice starts the recording; the stop key is heeded all the
  // same.
  Settings([](core::Settings& s) { s.RecInfo.WPRecStopKey = "#9"; });
  Channel(1, [](AChanInfo& ch) { ch.StartMode = start_mode::kVoiceRemote; });
  Pump({{kEvVoxOn, 1, 0}});
  Advance(5s);
  Keys(1, "#9");
  EXPECT_EQ(Ch(1).RecState, 1);
  // The recording has ended and its record is filed, yet the flag stays set afterwards.
  EXPECT_TRUE(Ch(1).WPStopPending);
  EXPECT_EQ(store_.rows.size(), 1u);
}

}  // namespace
}  // namespace kelvane::core
