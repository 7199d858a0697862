/*
 * Closes a call when the line goes on-hook or offline, or when the call is released, fails or
 * disconnects. The switch sets the line state and files calls that were never recorded; the shared
 * steps after it file a running recording, reset the channel and queue the end notification.
 * Filing has to come before each reset, because the record is built from the channel's row.
 */
#include "core/devices/device_event_codes.h"
#include "core/engine/call_filing.h"
#include "core/engine/call_record_finish.h"
#include "core/engine/call_state_machine.h"
#include "core/engine/engine_context.h"
#include "core/engine/recording_start.h"
#include "core/state/core_state.h"

namespace kelvane::core {
namespace {

// An outgoing call in start mode 0 that ended before it was answered.
bool UnansweredOutbound(const AChanInfo& ch) {
  return ch.StartMode == start_mode::kVoltage && ch.RecState == rec_state::kFree && ch.Outgoing &&
         !ch.Connected;
}

}  // namespace

void HandleCallEnd(EngineContext& ctx, const EngineNotifications& notify,
                   const DeviceEvent& event) {
  CoreState& state = ctx.state;
  const int c = event.channel;
  auto ch = state.CopyChannel(c);
  if (!ch) return;
  const int prev = ch->LineState;
  // The name is kept from the first copy, since ch may be read again or come back empty below.
  const std::string name = ch->DisplayName;

  switch (event.code) {
    case kEvMonitorOnHook:
      state.UpdateChannel(c, [](AChanInfo& row) { row.LineState = line_state::kOnHook; });
      LogText(state, TextId::LogOnhook, {name}, kLogInformation);
      break;
    case kEvMonitorOffline:
      state.UpdateChannel(c, [](AChanInfo& row) { row.LineState = line_state::kOffline; });
      LogText(state, TextId::LogOffline, {name}, kLogWarning);
      break;
    case kEvReleaseCall:
      // An unanswered outgoing call has no recording for the shared steps to file, so its record
      // is written here.
      if (UnansweredOutbound(*ch)) {
        FinishCallRecord(ctx, c, false, true);
        ResetChannelCall(ctx, c);
      }
      state.UpdateChannel(c, [](AChanInfo& row) { row.LineState = line_state::kOnHook; });
      state.logs.LogMessage(FormatText("[%s] Release Call", {name}), kLogInformation);
      break;
    case kEvCallEnd:
      state.UpdateChannel(c, [](AChanInfo& row) { row.LineState = line_state::kOnHook; });
      state.logs.LogMessage(FormatText("[%s] 外呼结果 - 失败", {name}), kLogInformation);
      break;
    case kEvDisconnected:
      // A call that rang and was never picked up.
      if (ch->Rings > 0 && prev == 0 && ch->RecState == rec_state::kFree) {
        // For example, two rings, line state 0 and no recording give a missed-call record.
        FinishCallRecord(ctx, c, true, false);
        ResetChannelCall(ctx, c);
        // Read again so that the next test judges the row as the reset left it, not the call just
        // filed.
        ch = state.CopyChannel(c);
      }
      if (ch && UnansweredOutbound(*ch)) {
        FinishCallRecord(ctx, c, false, true);
        ResetChannelCall(ctx, c);
      }
      state.UpdateChannel(c, [](AChanInfo& row) { row.LineState = line_state::kOnHook; });
      state.logs.LogMessage(FormatText("[%s] Call disconnected", {name}), kLogInformation);
      break;
    default:
      // Other codes leave here, so they can't reach the shared steps and reset a live call.
      return;
  }

  // A fresh copy is needed because the switch may have reset the row. Recordings in the voice
  // modes are not filed here; VoxOff stops those.
  const auto now = state.CopyChannel(c);
  if (now && now->StartMode == start_mode::kVoltage && now->RecState == rec_state::kRecording)
    StopAndFileRecording(ctx, c);
  ResetChannelCall(ctx, c);
  // Told once the call's record is stored.
  if (state.SystemSettings.get()->PlayAtStart.MntAtRecStart && notify.call_activity)
    ctx.filing->Then([activity = notify.call_activity, c] { activity(c, false); });
}

}  // namespace kelvane::core
