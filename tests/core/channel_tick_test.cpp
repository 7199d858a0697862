/*
 * Steps ChannelTicker through simulated time and checks what each situation leaves behind: rows in
 * store_, calls recorded by device_ and the state of the channels. A test usually prepares
 * channels with Channel or Settings, calls TickUntil, and reads clock_ to learn when the event
 * happened. Recordings are ended by hand between cases, because channels keep their state from one
 * case to the next. The RecordTimeTest cases check plain time functions, and the line name test is
 * the one that waits in real time for a background worker.
 */
#include "core/engine/channel_tick.h"

#include <thread>

#include <gtest/gtest.h>

#include "core/config/time_texts.h"
#include "core/engine/line_name_pusher.h"
#include "engine_fixture.h"

namespace kelvane::core {
namespace {

using namespace std::chrono_literals;
using testing::LocalTime;

class ChannelTickTest : public testing::EngineTest {
 protected:
  // ctx_ belongs to the base class and so exists before ticker_ is built from it; the devices
  // start after both.
  ChannelTickTest() : ticker_(ctx_) { StartDevices(); }

  // Runs the tick every `step` until `until` (inclusive) or until `stop` holds.
  template <class Stop>
  bool TickUntil(DateTime until, std::chrono::milliseconds step, Stop stop) {
    // The stop check sits between the tick and the advance, so on true the clock still shows the
    // time of the tick that met the condition. On false it has already moved past until.
    while (clock_.now() <= until) {
      ticker_.Tick();
      if (stop()) return true;
      Advance(step);
    }
    return false;
  }
  // Writing the line setting is not enough: EffectiveStartMode works out the StartMode that the
  // channel then uses.
  void UseMode(int c, int mode) {
    Channel(c, [mode](AChanInfo& ch) { ch.LinePro.RecordStartMode = mode; });
    EffectiveStartMode(state_, c);
  }
  // Only channel 0 may record in the window counter mode.
  void WindowCounterOnChannel0() {
    // The mode is set globally, then worked out again for each channel. Disabling channels 1 to 3
    // keeps their recordings out of store_.rows and the device calls.
    Settings(
        [](kelvane::core::Settings& s) { s.RecInfo.RecControlMode = start_mode::kContinuous; });
    for (int c = 0; c < 4; ++c) {
      EffectiveStartMode(state_, c);
      if (c > 0) Channel(c, [](AChanInfo& ch) { ch.LinePro.RecordEnable = false; });
    }
    SetBoardChannelsConnected(state_, 0, true);
  }

  ChannelTicker ticker_;
};

TEST_F(ChannelTickTest, ACallThatOnlyRangIsMissedNineToTenSecondsAfterTheLastRing) {
  const DateTime first = clock_.now();
  // LastRingTime is set 8 seconds ahead, and the clock is moved there before the first tick.
  Channel(2, [this](AChanInfo& ch) {
    ch.SessionID = "S";
    ch.Incoming = true;
    ch.Rings = 3;
    ch.FirstRingTime = clock_.now();
    ch.LastRingTime = clock_.now() + 8s;
    ch.LineState = line_state::kOnHook;
  });
  SetNow(first + 8s);
  ASSERT_TRUE(TickUntil(first + 20s, 50ms, [this] { return !store_.rows.empty(); }));
  const auto after_last_ring = clock_.now() - (first + 8s);
  EXPECT_GT(after_last_ring, 9s);
  EXPECT_LE(after_last_ring, 10s);

  const ACallLogInfo& r = store_.rows[0];
  EXPECT_EQ(r.CallType, call_type::kMissed);
  // The row holds the channel number counted from one: index 2 is stored as 3.
  EXPECT_EQ(r.Chan, 3);
  EXPECT_EQ(r.WaveFilePath, "3_20240506_070809");
  EXPECT_EQ(r.StartDate, "2024-05-06");
  EXPECT_EQ(r.StartTime, "07:08:09");
  EXPECT_EQ(r.DuringTime, "00:00:00");
  EXPECT_EQ(r.Rings, 3);
  // 8 seconds from the first to the last ring plus 9 whole seconds of waiting.
  EXPECT_EQ(r.RingSecs, 17);
  EXPECT_EQ(r.SeqID, "S");
  EXPECT_EQ(Ch(2).Rings, 0);
  EXPECT_EQ(Ch(2).SessionID, "");
  // The row carries a file name, but nothing was recorded, so no folder for that day may appear.
  EXPECT_FALSE(std::filesystem::exists(home_.path() / "Data" / "20240506"));
}

TEST_F(ChannelTickTest, MaximumLengthSplitsKeepOrRenewTheSession) {
  struct Case {
    int mode;
    const char* session;  // before the split
    bool same_session;
  };
  // Modes 0 and 1 carry an existing session over to the next piece, modes 2 and 3 start a new one,
  // and a mode 0 channel without a session gets one at the split.
  for (const Case& c : {Case{1, "S1", true}, Case{0, "S0", true}, Case{0, "", false},
                        Case{2, "S2", false}, Case{3, "S3", false}}) {
    SCOPED_TRACE(c.mode);
    store_.rows.clear();
    UseMode(0, c.mode);
    Channel(0, [&c](AChanInfo& ch) {
      ch.LinePro.MaxRecfileLen = "00:10:00";
      ch.LinePro.MaxRecSeconds = 600;
      ch.SessionID = c.session;
    });
    ASSERT_EQ(StartRecording(ctx_, 0), StartResult::kStarted);
    const DateTime start = clock_.now();
    const std::string first_file = Ch(0).WaveFullPath;
    ASSERT_TRUE(TickUntil(start + 700s, 1s, [this] { return !store_.rows.empty(); }));
    // With steps of one second the split falls on the first tick that reaches the limit of 600
    // seconds, not on the one after it.
    EXPECT_EQ(clock_.now() - start, 600s);
    EXPECT_EQ(store_.rows[0].DuringTime, "00:10:00");
    EXPECT_EQ(store_.rows[0].SeqID, c.session);
    const AChanInfo ch = Ch(0);
    EXPECT_EQ(ch.RecState, rec_state::kRecording);
    EXPECT_NE(ch.WaveFullPath, first_file);
    // The next piece starts in the same tick that closed the last one, so no time is lost between
    // them.
    EXPECT_EQ(ch.RecStartTime, clock_.now());
    EXPECT_EQ(ch.SessionID == c.session, c.same_session) << ch.SessionID;
    EXPECT_FALSE(ch.SessionID.empty());
    // Stops the device and frees the channel, so the next case can start a recording; moving the
    // clock gives that recording a different start time.
    device_.record_terminate_sync(0);
    ClearChannelRecord(ctx_, 0);
    Advance(5s);
  }
}

TEST_F(ChannelTickTest, NoMaximumLengthMeansNoSplit) {
  // Zero and negative limits both mean unlimited.
  for (int limit : {0, -5}) {
    Channel(0, [limit](AChanInfo& ch) { ch.LinePro.MaxRecSeconds = limit; });
    ASSERT_EQ(StartRecording(ctx_, 0), StartResult::kStarted);
    EXPECT_FALSE(TickUntil(clock_.now() + 4h, 10min, [this] { return !store_.rows.empty(); }));
    EXPECT_EQ(Ch(0).RecState, 2);
    device_.record_terminate_sync(0);
    ClearChannelRecord(ctx_, 0);
  }
}

TEST_F(ChannelTickTest, WindowCounterModeSplitsAtTheTopOfTheHour) {
  struct Case {
    DateTime start;
    DateTime split;
  };
  // A split needs minute zero and a piece at least 90 seconds old. From 9:58:45 that age is
  // reached at 10:00:15. From 9:59:45 it would be reached at 10:01:15, when minute zero has
  // passed, so the piece runs on until 11:00:00.
  const Case cases[] = {
      {LocalTime(2024, 5, 6, 9, 58, 0), LocalTime(2024, 5, 6, 10, 0, 0)},
      {LocalTime(2024, 5, 6, 9, 58, 45), LocalTime(2024, 5, 6, 10, 0, 15)},
      {LocalTime(2024, 5, 6, 9, 59, 45), LocalTime(2024, 5, 6, 11, 0, 0)},
  };
  WindowCounterOnChannel0();
  for (const Case& c : cases) {
    SCOPED_TRACE(LocalTimeText(c.start));
    store_.rows.clear();
    SetNow(c.start);
    // In this mode the tick itself starts the recording; no StartRecording call is needed.
    ticker_.Tick();
    ASSERT_EQ(Ch(0).RecState, 2);
    const std::string session = Ch(0).SessionID;
    ASSERT_TRUE(TickUntil(c.split + 1h, 1s, [this] { return !store_.rows.empty(); }));
    EXPECT_EQ(LocalTimeText(clock_.now()), LocalTimeText(c.split));
    // The finished piece is stored under the old session, and the running one already has a new
    // one.
    EXPECT_EQ(store_.rows[0].SeqID, session);
    EXPECT_EQ(Ch(0).RecState, 2);
    EXPECT_NE(Ch(0).SessionID, session);
    // The new piece is not split again within that minute.
    Advance(1s);
    EXPECT_FALSE(TickUntil(c.split + 59s, 1s, [this] { return store_.rows.size() > 1; }));
    device_.record_terminate_sync(0);
    ClearChannelRecord(ctx_, 0);
  }
  // With the hourly setting off, the same 9:58 start runs through ten o'clock without a row.
  Settings([](kelvane::core::Settings& s) { s.RecInfo.NewRecPerHourt = false; });
  store_.rows.clear();
  SetNow(LocalTime(2024, 5, 6, 9, 58, 0));
  EXPECT_FALSE(
      TickUntil(LocalTime(2024, 5, 6, 10, 1, 0), 1s, [this] { return !store_.rows.empty(); }));
}

TEST_F(ChannelTickTest, AFailedContinuousStartIsRetriedAfterAPauseAndLoggedOnce) {
  WindowCounterOnChannel0();
  device_.record_result = -1;
  ticker_.Tick();
  // Kept to show that retries use up no further sequence number and stay in the session of the
  // first attempt.
  const int sequence = state_.CurrentSequence.load();
  const std::string session = Ch(0).SessionID;
  EXPECT_EQ(device_.calls_named("record").size(), 1u);
  const DateTime first = clock_.now();
  // Ticks up to 4.95 seconds after the failure must not call the device again. The clock then
  // stands at exactly 5 seconds, where the next TickUntil expects the retry.
  EXPECT_FALSE(
      TickUntil(first + 4950ms, 50ms, [this] { return device_.calls_named("record").size() > 1; }));
  ASSERT_TRUE(
      TickUntil(first + 5s, 50ms, [this] { return device_.calls_named("record").size() > 1; }));
  const std::string log = SystemLog();
  // Equal first and last positions mean that the failure text does not occur twice, although the
  // start failed twice.
  EXPECT_EQ(log.find("录音失败["), log.rfind("录音失败["));
  EXPECT_EQ(state_.CurrentSequence.load(), sequence);

  device_.record_result = 0;
  Advance(5s);
  ticker_.Tick();
  EXPECT_EQ(Ch(0).RecState, 2);
  EXPECT_EQ(Ch(0).SessionID, session);

  // A line that may not record any more ends the failure state.
  device_.record_terminate_sync(0);
  ClearChannelRecord(ctx_, 0);
  device_.record_result = -1;
  ticker_.Tick();
  const std::string failed_session = Ch(0).SessionID;
  // The tick without a link drops the failure state. After the link returns, the next tick records
  // at once, without the 5 second wait, and under a new session.
  SetBoardChannelsConnected(state_, 0, false);
  ticker_.Tick();
  SetBoardChannelsConnected(state_, 0, true);
  device_.record_result = 0;
  ticker_.Tick();
  EXPECT_EQ(Ch(0).RecState, 2);
  EXPECT_NE(Ch(0).SessionID, failed_session);
}

TEST_F(ChannelTickTest, StaleCallerIdRemoteStopAndManualDigits) {
  // Each channel gets the mode its timer is tested in: 1 for the caller number, 4 for the pending
  // stop and 3 for the typed digits.
  UseMode(0, 1);
  UseMode(1, 4);
  UseMode(2, 3);
  const DateTime t0 = clock_.now();
  Channel(0, [t0](AChanInfo& ch) {
    ch.CallerID = "5551";
    ch.CallerIDKind = 2;
    ch.CallerIDTime = t0;
  });
  Channel(1, [t0](AChanInfo& ch) {
    ch.WPStopPending = true;
    ch.WPStopTime = t0;
  });
  Channel(2, [t0](AChanInfo& ch) {
    ch.Dialled = "12";
    ch.KeyCtrl.LastKeyTime = t0;
  });
  // The condition never holds, so ticks run from t0 to t0 + 4s and leave the clock at t0 + 5s,
  // where the second call goes on.
  TickUntil(t0 + 4s, 1s, [] { return false; });
  EXPECT_EQ(Ch(0).CallerID, "5551");
  EXPECT_FALSE(Ch(1).WPStopPending);
  const auto notify = device_.calls_named("set_board_param");
  ASSERT_EQ(notify.size(), 2u);
  EXPECT_EQ(notify[0].b, kBoardParamChannelNotify);
  EXPECT_EQ(notify[1].c, 1);
  TickUntil(t0 + 8s, 1s, [] { return false; });
  // The caller number outlives the first 4 seconds and is gone by 8, together with its kind.
  EXPECT_EQ(Ch(0).CallerID, "");
  EXPECT_EQ(Ch(0).CallerIDKind, 0);
  EXPECT_EQ(Ch(2).Dialled, "");
}

TEST(RecordTimeTest, SectionsIncludeTheirEdgesAndFromAfterToNeverMatches) {
  std::array<ATimeSection, 3> sections{};
  sections[0] = {true, "08:00:00", "12:00:00"};
  sections[1] = {true, "13:00:00", "18:00:00"};
  sections[2] = {true, "20:00:00", "06:00:00"};  // From after To
  struct Case {
    const char* time;
    bool in;
  };
  for (const Case& c : {Case{"07:59:59", false}, Case{"08:00:00", true}, Case{"12:00:00", true},
                        Case{"12:30:00", false}, Case{"13:00:00", true}, Case{"18:00:00", true},
                        Case{"18:00:01", false}, Case{"21:00:00", false}, Case{"05:00:00", false}})
    EXPECT_EQ(IsInTimeSections(false, sections, c.time), c.in) << c.time;
  // The first argument means all day and overrides the sections, even at a time that none of them
  // covers.
  EXPECT_TRUE(IsInTimeSections(true, sections, "21:00:00"));
  // A disabled section is skipped although 09:00:00 lies between its edges.
  sections[0].Enable = false;
  EXPECT_FALSE(IsInTimeSections(false, sections, "09:00:00"));
}

TEST(RecordTimeTest, TimeTextsToSeconds) {
  struct Case {
    const char* text;
    std::optional<int> seconds;
  };
  // " 1:2:3 " is 3600 + 120 + 3 = 3723, and two fields are read as hours and minutes, so "03:00"
  // is 10800. Bad input gives no value instead of 0, which would be a valid time.
  for (const Case& c :
       {Case{"00:10:00", 600}, Case{"23:59:59", 86399}, Case{" 1:2:3 ", 3723}, Case{"03:00", 10800},
        Case{"24:00:00", std::nullopt}, Case{"10:60:00", std::nullopt},
        Case{"ab:00:00", std::nullopt}, Case{"", std::nullopt}, Case{"01:02:03:04", std::nullopt},
        Case{"001:02:03", std::nullopt}})
    EXPECT_EQ(TimeStrToSecondsChecked(c.text), c.seconds) << c.text;
}

TEST_F(ChannelTickTest, LinesUseTheirOwnStartModeOrTheGlobalOne) {
  Settings([](kelvane::core::Settings& s) { s.RecInfo.RecControlMode = start_mode::kVoice; });
  // Own modes 0 and 4 are kept, while -1 and 5 fall back to the global voice mode, 2.
  for (auto [own, effective] : {std::pair{-1, 2}, {0, 0}, {4, 4}, {5, 2}}) {
    UseMode(0, own);
    EXPECT_EQ(Ch(0).StartMode, effective) << own;
  }
}

TEST_F(ChannelTickTest, BoxWorkingTime) {
  state_.UpdateBoard(0, [](ABoardInfo& b) {
    b.BoardPro.AllDayEnable = false;
    // The section sits at index 1, so a check that stopped at the first section would fail. The
    // clock starts at 07:08:09, inside it.
    b.BoardPro.TimeSec[1] = {true, "07:00:00", "07:30:00"};
  });
  EXPECT_TRUE(IsBoardInTime(state_, 0, clock_.now()));
  EXPECT_FALSE(IsBoardInTime(state_, 0, LocalTime(2024, 5, 6, 7, 30, 1)));
  EXPECT_FALSE(IsBoardInTime(state_, 1, clock_.now()));
}

TEST_F(ChannelTickTest, LineNamesArePushedToTheBoxesInOrderWithoutBlocking) {
  Channel(0, [](AChanInfo& ch) {
    ch.LinePro.LineName = "Front";
    ch.LinePro.AgentName = "Ann";
  });
  LineNamePusher pusher(device_);
  pusher.PushLineNamesToDevices(state_);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The push returns before its calls are made, so the test polls, with a limit of 10 seconds in
  // case they never come.
  while (device_.calls_named("set_channel").size() < 16 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  const auto calls = device_.calls_named("set_channel");
  ASSERT_EQ(calls.size(), 16u);
  const int codes[] = {kChannelParamNumber, kChannelParamLineName, kChannelParamAgentName,
                       kChannelParamApply};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // Four channels with four calls each: i / 4 is the channel and i % 4 the step. Call 6 is
    // channel 1, agent name. The apply code closes each group.
    EXPECT_EQ(calls[i].a, static_cast<int>(i / 4));
    EXPECT_EQ(calls[i].b, codes[i % 4]);
  }
  EXPECT_EQ(calls[0].c, 1);
  EXPECT_EQ(calls[1].text, "Front");
  EXPECT_EQ(calls[2].text, "Ann");

  pusher.PushLineNamesToDevices(state_);
  // Stop must cut the second round short: 32 calls would mean that all 16 of it had gone out.
  pusher.Stop();
  EXPECT_FALSE(pusher.Running());
  EXPECT_LT(device_.calls_named("set_channel").size(), 32u);
}

}  // namespace
}  // namespace kelvane::core
