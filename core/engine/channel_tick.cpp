/*
 * Applies the time-driven rules of recording channels and answers whether a moment lies in a
 * configured time window. Tick visits the channels in order, and TickChannel first deals with
 * calls that only rang, then clears stale state in the row, and goes on to length limits and
 * continuous recording only for channels that record or may have to. Each stage takes a fresh copy
 * of the channel, because the stage before may have changed it. Failed continuous starts are
 * remembered per channel in retry_, which spaces out the next attempts.
 */
#include "core/engine/channel_tick.h"

#include <cctype>
#include <charconv>
#include <mutex>

#include "core/config/time_span.h"
#include "core/config/time_texts.h"
#include "core/devices/device.h"
#include "core/engine/call_record_finish.h"
#include "core/engine/caller_id.h"
#include "core/engine/engine_context.h"
#include "core/engine/session_id.h"
#include "core/state/core_state.h"

namespace kelvane::core {
namespace {

// Seconds after the last ring at which a call that only rang is missed.
constexpr long long kMissedAfterSeconds = 9;
// A DTMF caller ID that did not become a call is forgotten after this.
constexpr long long kStaleDtmfCallerSeconds = 4;
// A remote stop is over after this.
constexpr long long kRemoteStopSeconds = 4;
// Manual mode forgets dialled digits after this.
constexpr long long kManualDigitsSeconds = 8;
// The hourly split leaves pieces younger than this alone.
constexpr long long kHourlySplitMinSeconds = 90;

// Returns -1, 0 or 1. When one text is the beginning of the other, the shorter sorts first, so
// "08:00" is less than "08:00:00". The casts matter because tolower is undefined for negative char
// values.
int CompareNoCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

void EffectiveStartMode(CoreState& state, int c) {
  const int global = state.SystemSettings.get()->RecInfo.RecControlMode;
  state.UpdateChannel(c, [global](AChanInfo& ch) {
    ch.StartMode = EffectiveStartModeOf(ch.LinePro.RecordStartMode, global);
  });
}

// A line value such as -1 or 5 is outside 0..4 and yields the global mode, which is passed on
// without a range check.
int EffectiveStartModeOf(int record_start_mode, int global_mode) {
  return record_start_mode >= 0 && record_start_mode <= 4 ? record_start_mode : global_mode;
}

// Text order equals time order only because the fields have fixed width with leading zeros. A
// section whose From is later than its To, such as 22:00:00 to 06:00:00, contains no time; a
// window across midnight takes two sections.
bool IsInTimeSections(bool all_day, const std::array<ATimeSection, 3>& sections,
                      std::string_view time) {
  if (all_day) return true;
  for (const ATimeSection& s : sections) {
    if (s.Enable && CompareNoCase(s.From, time) <= 0 && CompareNoCase(time, s.To) <= 0) return true;
  }
  return false;
}

bool IsChannelInRecordTime(const ALineProInfo& line, DateTime now) {
  return IsInTimeSections(line.AllDayEnable, line.TimeSec, LocalTimeText(now));
}

// The lock is held for the whole check since the row is read in place, not copied. An index
// outside the table counts as outside the window.
bool IsChannelInRecordTime(CoreState& state, int c, DateTime now) {
  std::lock_guard lock(state.ChannelTableLock);
  if (!state.ChannelTable.in_range(c)) return false;
  return IsChannelInRecordTime(state.ChannelTable.rows[c].LinePro, now);
}

bool IsBoardInTime(CoreState& state, int board, DateTime now) {
  std::lock_guard lock(state.ChannelTableLock);
  if (!state.BoardTable.in_range(board)) return false;
  const ABoardPro& pro = state.BoardTable.rows[board].BoardPro;
  return IsInTimeSections(pro.AllDayEnable, pro.TimeSec, LocalTimeText(now));
}

ChannelTicker::ChannelTicker(EngineContext& ctx) : ctx_(ctx) {}

void ChannelTicker::Tick() {
  const int count = ctx_.state.ChannelTable.ChannelCount.load();
  for (int c = 0; c < count; ++c)
    TickChannel(c);
}

void ChannelTicker::StopRecording(int c) {
  StopAndFileRecording(ctx_, c);
}

void ChannelTicker::StartContinuous(int c, bool new_session) {
  Retry& retry = retry_[c];
  const platform::Tick tick = ctx_.clock.tick();
  // After a failure at tick 10000, calls up to tick 14999 return here and the one at 15000 tries
  // again.
  if (retry.failure) {
    if (platform::ticks_since(retry.since, tick) < kStartRetryMs) return;
    new_session = false;  // the failed attempt's session is still unused
  }
  if (new_session) {
    const std::string id = NewSessionID(ctx_.state, ctx_.clock.now());
    ctx_.state.UpdateChannel(c, [&id](AChanInfo& row) { row.SessionID = id; });
  }
  // The previous failure is handed to StartRecording; kStarted stands for "no failure before this
  // attempt".
  const StartResult result = StartRecording(ctx_, c, retry.failure.value_or(StartResult::kStarted));
  if (result == StartResult::kStarted) {
    retry.failure.reset();
  } else {
    retry.failure = result;
    retry.since = tick;
  }
}

void ChannelTicker::TickChannel(int c) {
  CoreState& state = ctx_.state;
  const DateTime now = ctx_.clock.now();
  // Most channels are idle: they are checked under the lock without a copy.
  bool rang = false;
  {
    std::lock_guard lock(state.ChannelTableLock);
    if (!state.ChannelTable.in_range(c)) return;
    const AChanInfo& row = state.ChannelTable.rows[c];
    if (!row.Opened || row.ChanType != kChanTypeRecording) return;
    // Only the flag leaves the locked block, so the caller ID and filing work below runs with this
    // lock released.
    rang = row.Rings > 0 &&
           (row.LineState == line_state::kOnHook || row.LineState == line_state::kOffline);
  }

  // A call that only rang.
  if (rang) {
    // Repeated on each tick while the rung call is pending, so a number that arrives late still
    // gets into the row before the call record is finished.
    ProcessCallerID(ctx_, c, 0);
    const auto ch = state.CopyChannel(c);
    if (ch && SecondsSince(ch->LastRingTime, now) > kMissedAfterSeconds) {
      // The record has to be finished before the reset, while the row still describes the call.
      FinishCallRecord(ctx_, c, true, false);
      ResetChannelCall(ctx_, c);
    }
  }

  bool remote_stop_done = false;
  bool busy = false;
  int board = -1;
  state.UpdateChannel(c, [&](AChanInfo& row) {
    // Number and kind are cleared together: with the kind back at 0, ProcessCallerID can read a
    // number for the next call. Incoming calls keep theirs.
    if (!row.CallerID.empty() && row.CallerIDKind == 2 && row.StartMode != start_mode::kVoltage &&
        SecondsSince(row.CallerIDTime, now) > kStaleDtmfCallerSeconds && !row.Incoming) {
      row.CallerID.clear();
      row.CallerIDKind = 0;
    }
    if (row.WPStopPending && SecondsSince(row.WPStopTime, now) >= kRemoteStopSeconds) {
      row.WPStopPending = false;
      row.WPStopTime = now;
      remote_stop_done = row.StartMode == start_mode::kVoiceRemote;
    }
    if (row.StartMode == start_mode::kManual && row.RecState == rec_state::kFree &&
        !row.Dialled.empty() && SecondsSince(row.KeyCtrl.LastKeyTime, now) >= kManualDigitsSeconds)
      row.Dialled.clear();
    // Taken after the clean-up so the decision rests on the updated row. A continuous channel
    // counts as busy even when free, because it may have to be started below.
    busy = row.RecState == rec_state::kRecording || row.StartMode == start_mode::kContinuous;
    board = row.BoardIndex;
  });
  if (remote_stop_done) {
    // The box is told twice that the channel is free again.
    ctx_.device.set_board_param(board, kBoardParamChannelNotify, c);
    ctx_.device.set_board_param(board, kBoardParamChannelNotify, c);
  }
  if (!busy) return;
  std::optional<AChanInfo> ch = state.CopyChannel(c);
  if (!ch) return;

  // Maximum length; zero or less means no limit.
  const int max_seconds = ch->LinePro.MaxRecSeconds;
  // With a limit of 600, the piece is closed on the first tick at which 600 seconds have passed,
  // and a new one is started right away.
  if (ch->RecState == rec_state::kRecording && max_seconds > 0 &&
      SecondsSince(ch->RecStartTime, now) >= max_seconds) {
    StopRecording(c);
    const int mode = ch->StartMode;
    // Modes 2, 3 and 4 get a new session ID for the next piece; other modes keep theirs and get
    // one only if it is empty.
    state.UpdateChannel(c, [&](AChanInfo& row) {
      if (row.SessionID.empty() || mode == 2 || mode == 3 || mode == 4)
        row.SessionID = NewSessionID(state, now);
    });
    // Mode 5 restarts through StartContinuous so that a failure is recorded for the back-off. It
    // passes false because the session ID was settled just above.
    if (mode == 5)
      StartContinuous(c, false);
    else
      StartRecording(ctx_, c);
    // The checks below must see the state after the restart, not the piece that was just stopped.
    ch = state.CopyChannel(c);
    if (!ch) return;
  }

  if (ch->StartMode != start_mode::kContinuous) return;
  if (ch->RecState == rec_state::kFree) {
    if (ch->BoardConnected && ch->LinePro.RecordEnable && IsChannelInRecordTime(ch->LinePro, now))
      StartContinuous(c, true);
    else
      retry_[c] = {};  // a later start is a new attempt
  } else if (ch->RecState == rec_state::kRecording &&
             state.SystemSettings.get()->RecInfo.NewRecPerHourt) {
    // The minimum age also keeps the split to one per hour: a piece started at 10:00:00 is at most
    // 59 seconds old while the minute is still 0. A piece begun at 09:59:40 isn't split at 10:00
    // either and runs on until the next full hour.
    if (LocalMinute(now) == 0 && SpanSeconds(ch->RecStartTime, now) >= kHourlySplitMinSeconds) {
      StopRecording(c);
      StartContinuous(c, true);
    }
  }
}

}  // namespace kelvane::core
