/*
 * Turns a channel event into changes of the channel's row, log lines, device commands and
 * recording starts or stops. HandleChannelEvent builds a short-lived ChannelEvent and picks a
 * method by event code; events that end a call go to HandleCallEnd and key tones to HandleDtmf.
 * What must last between events is kept in the row: rings, off-hook times and flags set here are
 * read later by FinishCallRecord. A session has to be opened before SendSession, which reads its
 * ID back from the row.
 */
#include "core/engine/call_state_machine.h"

#include <string>

#include "core/config/home_folder.h"
#include "core/devices/device_event_codes.h"
#include "core/engine/call_record_finish.h"
#include "core/engine/caller_id.h"
#include "core/engine/engine_context.h"
#include "core/engine/recording_start.h"
#include "core/engine/session_id.h"
#include "core/state/core_state.h"
#include "platform/clock.h"

namespace kelvane::core {
namespace {

// Verify texts of dialled digits are taken only below this length.
constexpr std::size_t kMaxVerifyDigits = 36;
// Box's pause switch of a running recording.
constexpr int kPauseOn = 1;
constexpr int kPauseOff = 2;

// Whether an outgoing call must wait for the polarity reversal to record.
bool PolarityFlag(const AChanInfo& row, const Settings& settings) {
  // A channel whose record start mode is global follows the system setting; others use their own
  // switch.
  return row.LinePro.RecordStartMode == start_mode::kGlobal ? settings.RecInfo.PolarityEnable
                                                            : row.LinePro.PolarityEnable;
}

std::string WithoutKeys(std::string_view text, std::string_view keys) {
  std::string out;
  for (char k : text)
    if (keys.find(k) == std::string_view::npos) out += k;
  return out;
}

// Lives for a single event. The time is taken once at construction, so the stamps this class
// writes for one event agree. Methods copy the row out of Update and do their logging and device
// work on the copy, outside the row change.
class ChannelEvent {
 public:
  ChannelEvent(EngineContext& ctx, const EngineNotifications& notify, const DeviceEvent& event)
      : ctx_(ctx),
        state_(ctx.state),
        notify_(notify),
        c_(event.channel),
        p_(event.param),
        now_(ctx.clock.now()) {}

  void Ring() {
    std::string name;
    int rings = 0;
    Update([&](AChanInfo& row) {
      OpenSession(state_, row, now_);
      row.Incoming = true;
      row.Rings += 1;
      // Just the first ring sets this time; the ring length and the start of a missed call are
      // counted from it.
      if (row.Rings == 1) row.FirstRingTime = now_;
      row.LastRingTime = now_;
      name = row.DisplayName;
      rings = row.Rings;
    });
    LogText(state_, TextId::LogRing, {name, static_cast<std::int64_t>(rings)}, kLogInformation);
  }

  // Starts the recording at once for incoming calls, and for outgoing ones unless they must wait
  // for the polarity reversal; PolarityReverse starts those later.
  void OffHook() {
    const auto settings = state_.SystemSettings.get();
    AChanInfo ch;
    Update([&](AChanInfo& row) {
      row.LineState = line_state::kOffHook;
      ch = row;
    });
    if (ch.Incoming) ProcessCallerID(ctx_, c_, 0);
    LogText(state_, TextId::LogOffhook, {ch.DisplayName}, kLogInformation);
    // An incoming call normally got its session at the first ring and keeps it; this serves calls
    // that have none yet.
    Update([&](AChanInfo& row) { OpenSession(state_, row, now_); });
    if (ch.StartMode == start_mode::kVoltage && (ch.Incoming || !PolarityFlag(ch, *settings))) {
      StartRecording(ctx_, c_);
      SendSession(ctx_, c_);
    }
    Update([&](AChanInfo& row) {
      // FinishCallRecord takes the ring length from this: first ring at 10:00:00 and off-hook at
      // 10:00:07 make 7 seconds.
      row.OffHookTime = now_;
      row.LineState = line_state::kOffHook;
    });
    if (settings->PlayAtStart.PlayAtRecStart && notify_.play_start_sound)
      notify_.play_start_sound(state_.AppDir / kSystemFolder /
                               (ch.Incoming ? "in.wav" : "out.wav"));
    if (settings->PlayAtStart.MntAtRecStart && notify_.call_activity)
      notify_.call_activity(c_, true);
  }

  // The voice flag is stored in every start mode, but just the two voice modes log it and may
  // start a recording.
  EventOutcome VoxOn() {
    const auto settings = state_.SystemSettings.get();
    AChanInfo ch;
    Update([&](AChanInfo& row) {
      row.VoxOn = true;
      ch = row;
    });
    const bool voice_mode =
        ch.StartMode == start_mode::kVoice || ch.StartMode == start_mode::kVoiceRemote;
    if (voice_mode) LogText(state_, TextId::LogVoxOn, {ch.DisplayName}, kLogInformation);
    // Start mode 4 may start by key only.
    if (ch.StartMode == start_mode::kVoiceRemote && settings->RecInfo.WPRecStartByKey)
      return EventOutcome::kHandled;
    // Sound during a running recording must not open a second one.
    if (voice_mode && ch.RecState == rec_state::kFree) {
      Update([&](AChanInfo& row) { OpenSession(state_, row, now_); });
      StartRecording(ctx_, c_);
    }
    return EventOutcome::kHandled;
  }

  void VoxOff() {
    AChanInfo ch;
    Update([&](AChanInfo& row) {
      row.VoxOn = false;
      ch = row;
    });
    if (ch.StartMode != start_mode::kVoice && ch.StartMode != start_mode::kVoiceRemote) return;
    LogText(state_, TextId::LogVoxOff, {ch.DisplayName}, kLogInformation);
    // In mode 4 this also ends a recording started by key, since the start-by-key setting isn't
    // looked at here. Filing precedes the reset, which clears call data.
    if (ch.RecState == rec_state::kRecording) {
      StopAndFileRecording(ctx_, c_);
      ResetChannelCall(ctx_, c_);
    }
  }

  EventOutcome DtmfVerify() {
    const auto ch = state_.CopyChannel(c_);
    // With digit detection off for the line the event is reported as ignored. The later early
    // exits count as handled.
    if (!ch || !ch->LinePro.DtmfEnable) return EventOutcome::kIgnored;
    if (ch->LineState != line_state::kOffHook) return EventOutcome::kHandled;
    const auto read = ctx_.device.verify_info(c_, 2);
    if (!read) return EventOutcome::kHandled;
    // The tones A to D are not part of a telephone number and are taken out before the length is
    // measured.
    const std::string text = WithoutKeys(*read, "ABCD");
    if (text.size() > kMaxVerifyDigits)
      state_.logs.LogMessage("TQEV_DTMF_VERIFY, length of dtmf is greater than 36", kLogWarning);
    Update([&](AChanInfo& row) {
      // The verified digits win just when they are longer than those collected: "13800" replaces
      // "1380", but "138" does not. At most 35 digits are taken.
      if (row.Dialled.size() < text.size() && text.size() < kMaxVerifyDigits) row.Dialled = text;
    });
    return EventOutcome::kHandled;
  }

  void CallerVerify() {
    const auto ch = state_.CopyChannel(c_);
    // The number is accepted just for an incoming call that has rung, so that a late event can't
    // put a caller on an idle or outgoing channel.
    if (!ch || !ch->Incoming || ch->Rings <= 0) return;
    const auto read = ctx_.device.verify_info(c_, 1);
    if (!read) return;
    const std::string text = CleanCallerNumber(*read);
    Update([&](AChanInfo& row) {
      if (row.CallerID != text) row.CallerID = text;
    });
  }

  void PolarityReverse() {
    const auto settings = state_.SystemSettings.get();
    const auto ch = state_.CopyChannel(c_);
    if (!ch) return;
    LogText(state_, TextId::LogPolarityReverse, {ch->DisplayName}, kLogInformation);
    // Reversals count just in start mode 0, with the line off-hook and the polarity setting on;
    // otherwise the event is logged and nothing more.
    if (ch->StartMode != start_mode::kVoltage || ch->LineState != line_state::kOffHook ||
        !PolarityFlag(*ch, *settings))
      return;
    // The first reversal starts the recording and the next one stops it. The call itself is not
    // reset here; that is left to the event that ends it.
    if (ch->RecState == rec_state::kFree) {
      StartRecording(ctx_, c_);
      SendSession(ctx_, c_);
    } else if (ch->RecState == rec_state::kRecording) {
      StopAndFileRecording(ctx_, c_);
    }
  }

  void UserDefine() {
    const auto ch = state_.CopyChannel(c_);
    if (!ch) return;
    state_.logs.LogMessage(
        FormatText("[%s] rcv UserDefine evt, data %d", {ch->DisplayName, std::int64_t{p_}}),
        kLogInformation);
    // A pause needs a running recording. Resuming has no such condition, so a pause can be lifted
    // in any state.
    if (p_ == kPauseOn && ch->RecState == rec_state::kRecording) {
      ctx_.device.set_channel_int(c_, kChannelParamPause, 1);
      Update([](AChanInfo& row) { row.RecPaused = 1; });
    } else if (p_ == kPauseOff) {
      ctx_.device.set_channel_int(c_, kChannelParamPause, 0);
      Update([](AChanInfo& row) { row.RecPaused = 0; });
    }
  }

  EventOutcome CallerID() {
    const auto ch = state_.CopyChannel(c_);
    // Voice control follows incoming calls' caller IDs only.
    if (!ch || (ch->StartMode == start_mode::kVoice && !ch->Incoming))
      return EventOutcome::kIgnored;
    ProcessCallerID(ctx_, c_, p_);
    return EventOutcome::kHandled;
  }

  void ChanFlag(bool on) {
    Update([&](AChanInfo& row) {
      row.ChanFlagTime = now_;
      // Switching the flag off also clears its value, while the time is stamped both ways.
      row.ChanFlagValue = on ? p_ : 0;
      row.ChanFlag = on ? 1 : 0;
    });
  }

  void SyncParamAnswer() {
    const auto ch = state_.CopyChannel(c_);
    if (!ch) return;
    state_.logs.LogMessage(
        FormatText(p_ == 0 ? "[%s] Synchronize params done." : "[%s] Synchronize params fail.",
                   {ch->DisplayName}),
        kLogInformation);
  }

  void InvalidNumberKey() {
    AChanInfo ch;
    Update([&](AChanInfo& row) {
      // If the outgoing call then ends unanswered, FinishCallRecord uses this flag to choose the
      // invalid-number note.
      row.InvalidNumber = true;
      ch = row;
    });
    state_.logs.LogMessage(FormatText("[%s] Invalid Number Key Press", {ch.DisplayName}),
                           kLogInformation);
    if (!ch.Dialled.empty()) state_.logs.AppendNotExistNumber(ch.Dialled);
  }

  void CallNote() {
    const auto note = ctx_.device.call_note();
    if (!note) return;
    std::string answer;
    // The note names its own channel, which may differ from the event's. The answer goes to the
    // event's channel: the session ID after "1" if the noted channel is in the table, or after "0"
    // if not.
    if (state_.ChannelTable.in_range(note->channel)) {
      ApplyDeviceCallNote(ctx_, note->channel, note->session_id, note->note);
      answer = "1" + note->session_id;
    } else {
      answer = "0" + note->session_id;
    }
    ctx_.device.set_channel_text(c_, kChannelParamCallNoteAnswer, answer);
  }

  void Connected() {
    AChanInfo ch;
    Update([&](AChanInfo& row) {
      // Keeps HandleCallEnd from filing this call as unanswered.
      row.Connected = true;
      row.LineState = line_state::kOffHook;
      ch = row;
    });
    state_.logs.LogMessage(FormatText("[%s] 通话已连接", {ch.DisplayName}), kLogInformation);
    Update([&](AChanInfo& row) { OpenSession(state_, row, now_); });
    // An answered call needs no polarity reversal, so that setting isn't asked here.
    if (ch.StartMode == start_mode::kVoltage) {
      StartRecording(ctx_, c_);
      SendSession(ctx_, c_);
    }
    Update([&](AChanInfo& row) {
      row.OffHookTime = now_;
      row.LineState = line_state::kOffHook;
    });
  }

  void MakeCall() {
    AChanInfo ch;
    Update([&](AChanInfo& row) {
      row.Outgoing = true;
      row.MakeCallTime = now_;
      OpenSession(state_, row, now_);
      row.LineState = line_state::kOffHook;
      ch = row;
    });
    // Read with the handle from the copy, after the row change. If the device gives no number,
    // Dialled becomes empty, which also removes digits left from before.
    const std::string callee = ctx_.device.callee_id(ch.DevHandle).value_or("");
    Update([&](AChanInfo& row) { row.Dialled = callee; });
    state_.logs.LogMessage(FormatText("[%s] 拨打 %s ...", {ch.DisplayName, callee}),
                           kLogInformation);
  }

  // Public because HandleChannelEvent uses it directly for events that just set one flag.
  template <class F>
  void Update(F&& change) {
    state_.UpdateChannel(c_, std::forward<F>(change));
  }

 private:
  EngineContext& ctx_;
  CoreState& state_;
  const EngineNotifications& notify_;
  const int c_;
  const int p_;
  const DateTime now_;
};

}  // namespace

void LogText(CoreState& state, TextId id, std::initializer_list<FormatArg> args, int level) {
  const auto texts = state.Texts.get();
  state.logs.LogMessage(FormatText((*texts)[id], args), level);
}

void OpenSession(CoreState& state, AChanInfo& row, DateTime now) {
  // An ID already there is kept, so every event of a call can ask for a session and they all share
  // the first one.
  if (row.SessionID.empty()) row.SessionID = NewSessionID(state, now);
}

void SendSession(EngineContext& ctx, int c) {
  if (!ctx.state.SystemSettings.get()->SessionIDInfo.SendToDevice) return;
  // Reads the row afresh, because callers' own copies may date from before the session was opened.
  const auto ch = ctx.state.CopyChannel(c);
  if (ch) ctx.device.send_client_msg(c, kClientMsgSessionID, ch->SessionID);
}

EventOutcome HandleChannelEvent(EngineContext& ctx, const EngineNotifications& notify,
                                const DeviceEvent& event) {
  ChannelEvent e(ctx, notify, event);
  switch (event.code) {
    case kEvRing:
    case kEvMonitorRing:
      e.Ring();
      break;
    case kEvMonitorOffHook:
      e.OffHook();
      break;
    case kEvMonitorOnHook:
    case kEvMonitorOffline:
    case kEvCallEnd:
    case kEvDisconnected:
    case kEvReleaseCall:
      // Passes the event on whole, as HandleCallEnd does its own switch on the code.
      HandleCallEnd(ctx, notify, event);
      break;
    case kEvVoxOn:
      return e.VoxOn();
    case kEvVoxOff:
      e.VoxOff();
      break;
    case kEvDtmf:
      return HandleDtmf(ctx, event.channel, event.param);
    case kEvDtmfVerify:
      return e.DtmfVerify();
    case kEvCidVerify:
      e.CallerVerify();
      break;
    case kEvPolarityReverse:
      e.PolarityReverse();
      break;
    case kEvUserDefine:
      e.UserDefine();
      break;
    case kEvMonitorCid:
    case kEvCid:
      return e.CallerID();
    case kEvChanFlagOn:
      e.ChanFlag(true);
      break;
    case kEvChanFlagOff:
      e.ChanFlag(false);
      break;
    case kEvSyncParamResp:
      e.SyncParamAnswer();
      break;
    case kEvMessageKey:
      // This flag and the next are just remembered; FinishCallRecord turns them into marks on the
      // note.
      e.Update([](AChanInfo& row) { row.VoiceMessage = true; });
      break;
    case kEvIntentionKey:
      e.Update([](AChanInfo& row) { row.Interested = true; });
      break;
    case kEvInvalidNumberKey:
      e.InvalidNumberKey();
      break;
    case kEvEditCallNote:
      e.CallNote();
      break;
    case kEvConnected:
      e.Connected();
      break;
    case kEvMakeCall:
      e.MakeCall();
      break;
    // Codes without a case do nothing and are still reported as handled.
    default:
      break;
  }
  return EventOutcome::kHandled;
}

}  // namespace kelvane::core
