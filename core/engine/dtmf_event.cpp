/*
 * Takes one key heard on a line, adds it to the channel's number and acts on it. Each key gets its
 * own DtmfEvent, so all that lasts from key to key lives in the channel row and is changed through
 * Update. Handle first stores the digit by line state, then tests the number against the forbidden
 * list, and last lets start modes 1 and 4 match the key buffer against their start and stop keys.
 * Copies of the row go stale after an Update, so steps that need the newest state copy it again.
 */
#include <filesystem>
#include <string>
#include <system_error>

#include "core/config/time_span.h"
#include "core/engine/call_record_finish.h"
#include "core/engine/call_state_machine.h"
#include "core/engine/caller_id.h"
#include "core/engine/dtmf_keys.h"
#include "core/engine/engine_context.h"
#include "core/engine/recording_start.h"
#include "core/state/core_state.h"
#include "platform/clock.h"

namespace kelvane::core {
namespace {

// Digits kept before a call is answered.
constexpr std::size_t kMaxPreRingDigits = 36;
constexpr std::size_t kMaxDialledDigits = 64;
// In key control, up to 2 keys typed just before going off hook are the
// beginning of the dialled number.
constexpr std::size_t kMaxEarlyKeys = 2;
constexpr long long kEarlyKeySeconds = 3;
// A start key this soon after a key stop is refused.
constexpr long long kKeyRestartSeconds = 1;

bool IsOneOf(std::string_view key, std::string_view set) {
  return key.size() == 1 && set.find(key[0]) != std::string_view::npos;
}

class DtmfEvent {
 public:
  // One settings snapshot and one time serve the whole event. The key code becomes a text of one
  // character, and settings_ keeps the sections alive that later steps hold by reference.
  DtmfEvent(EngineContext& ctx, int c, int key)
      : ctx_(ctx),
        state_(ctx.state),
        settings_(ctx.state.SystemSettings.get()),
        c_(c),
        d_(1, static_cast<char>(key)),
        now_(ctx.clock.now()) {}

  EventOutcome Handle() {
    const auto ch = state_.CopyChannel(c_);
    if (!ch) return EventOutcome::kHandled;
    // A line without key detection passes its keys over.
    if (!ch->LinePro.DtmfEnable) return EventOutcome::kIgnored;
    // The start mode is read once, so all later steps of this key follow the same mode even if the
    // row changes meanwhile.
    mode_ = ch->StartMode;
    if (ch->LineState == line_state::kOnHook || ch->LineState == line_state::kOffline)
      KeyOnHook();
    else
      KeyOffHook();
    StopIfForbidden();
    // Modes 1 and 4 get their key time from PushControlKey; mode 3 keeps no key buffer here and
    // needs it set separately.
    if (mode_ == 3) Update([&](AChanInfo& row) { row.KeyCtrl.LastKeyTime = now_; });
    if (mode_ == 1) KeyControl();
    if (mode_ == 4) RemoteKeyControl();
    return EventOutcome::kHandled;
  }

 private:
  void LogKey(const std::string& name) {
    LogText(state_, TextId::LogDTMF, {name, d_}, kLogInformation);
  }

  // Keys before the call: a DTMF caller ID or digits typed on hook.
  void KeyOnHook() {
    std::string name;
    Update([&](AChanInfo& row) {
      // The time is taken while the buffer is empty, and "*" is not stored in it: after "*" then
      // "5", FirstDtmfTime is that of the "5".
      if (row.PreRingDtmf.empty()) row.FirstDtmfTime = now_;
      if (!IsOneOf(d_, "ABCD*#") && row.PreRingDtmf.size() < kMaxPreRingDigits)
        row.PreRingDtmf += d_;
      name = row.DisplayName;
    });
    LogKey(name);
    Update([&](AChanInfo& row) {
      // Unlike PreRingDtmf, the dialled number also keeps "*" and "#", but only in start modes 1
      // to 4.
      if (mode_ >= 1 && mode_ <= 4 && row.Dialled.size() < kMaxDialledDigits &&
          IsOneOf(d_, "0123456789*#"))
        row.Dialled += d_;
    });
  }

  void KeyOffHook() {
    std::string name;
    Update([&](AChanInfo& row) {
      // With "12" typed on hook, no ring and the next key "3" at most 3 seconds after the "1",
      // Dialled becomes "12" here and "123" below. This must come before the append, because it
      // needs Dialled to be empty.
      if (mode_ == 1 && row.Dialled.empty() && row.PreRingDtmf.size() <= kMaxEarlyKeys &&
          SecondsSince(row.FirstDtmfTime, now_) <= kEarlyKeySeconds && row.Rings == 0)
        row.Dialled = row.PreRingDtmf;
      name = row.DisplayName;
    });
    LogKey(name);
    const DtmfInfoSection& dtmf = settings_->DtmfInfo;
    Update([&](AChanInfo& row) {
      if (row.Dialled.size() >= kMaxDialledDigits) return;
      // In start mode 0 digits stop counting once the span since off hook exceeds StopRecvSecs:
      // with 10, a span of 10 is still taken and 11 is dropped.
      if (dtmf.StopRecvWhenHookCtrl && mode_ == 0 &&
          SpanSeconds(row.OffHookTime, now_) > dtmf.StopRecvSecs)
        return;
      // With MaxLen 11 the twelfth digit is dropped. The signed cast lets a MaxLen of 0 or below
      // drop every digit.
      if (dtmf.LimitMaxLen && static_cast<long long>(row.Dialled.size()) >= dtmf.MaxLen) return;
      if (row.RecPaused == 1) return;
      row.Dialled += d_;
    });
  }

  // An outgoing number on the forbidden list ends its recording at once and
  // leaves neither file nor record.
  void StopIfForbidden() {
    // A fresh copy is needed, since the one in Handle was taken before this key was added to the
    // number.
    const auto ch = state_.CopyChannel(c_);
    if (!ch || ch->Incoming || ch->Forbidden) return;
    if (IsForbiddenNumber(state_, c_, true, false) && ch->RecState == rec_state::kRecording) {
      // The recording ends before its file is deleted. The name, number and path come from the
      // copy, so clearing the record does not affect them.
      ctx_.device.record_terminate_sync(ch->DevHandle);
      Update([&](AChanInfo& row) { row.RecStopTime = now_; });
      LogText(state_, TextId::LogForbidRec, {ch->DisplayName, ch->Dialled}, kLogInformation);
      DeleteFile(ch->WaveFullPath);
      ClearChannelRecord(ctx_, c_);
    }
    // Every further key tests the number again.
    Update([](AChanInfo& row) { row.Forbidden = false; });
  }

  void DeleteFile(const std::string& path) {
    if (path.empty()) return;
    // The error_code forms keep a file system error from throwing out of the event; a file that
    // does not exist counts as done.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    if (!std::filesystem::remove(path, ec) || ec)
      LogText(state_, TextId::LogDeleteFileFail, {path}, kLogError);
  }

  // Start mode 1: the line's start and stop key sequences.
  void KeyControl() {
    const RecInfoSection& rec = settings_->RecInfo;
    AChanInfo ch;
    // The row is copied in the same update that adds the key, so the buffer and the recording
    // state tested below belong together.
    Update([&](AChanInfo& row) {
      PushControlKey(row.KeyCtrl, d_, now_);
      ch = row;
    });
    const bool global = ch.LinePro.RecordStartMode == start_mode::kGlobal;
    const std::string& start = global ? rec.RecStartKey : ch.LinePro.RecStartKey;
    const std::string& stop = global ? rec.RecStopKey : ch.LinePro.RecStopKey;
    const std::string& buffer = ch.KeyCtrl.KeyBuffer;

    if (ch.RecState == rec_state::kFree) {
      // The emptied buffer means that a key in this time cannot begin the start sequence; it has
      // to be typed again from its first key.
      if (SecondsSince(ch.KeyStopTime, now_) < kKeyRestartSeconds) {
        state_.logs.LogMessage("s error", kLogError);
        SetBuffer("");
        return;
      }
      bool complete = false;
      // A start key with "X" is matched by length, so the buffer is not cut back and grows until
      // enough keys are in.
      if (start.find('X') != std::string::npos) {
        complete = WildcardKeyComplete(buffer, start, stop);
      } else if (buffer == start) {
        complete = true;
      } else {
        // With start key "*1" and buffer "5*" the "*" is kept, so a following "1" still completes
        // the key.
        Update([&](AChanInfo& row) { CutBackToStartKey(row.KeyCtrl.KeyBuffer, start); });
      }
      if (complete) {
        StartRecording(ctx_, c_);
        // The buffer is emptied whether or not the recording started, so the same keys are not
        // matched twice.
        SetBuffer("");
      }
    } else if (ch.RecState == rec_state::kRecording) {
      if (buffer == stop) {
        StopAndFileRecording(ctx_, c_);
        SetBuffer("");
        ResetChannelCall(ctx_, c_);
        // Set after the reset, so the time stands whatever the reset does to the row; the restart
        // check above reads it.
        Update([&](AChanInfo& row) { row.KeyStopTime = now_; });
      } else {
        Update([&](AChanInfo& row) { CutBackToKey(row.KeyCtrl.KeyBuffer, stop); });
      }
    }
  }

  // Start mode 4: the remote-control stop key, and the start key when
  // recordings start by key.
  void RemoteKeyControl() {
    const RecInfoSection& rec = settings_->RecInfo;
    AChanInfo ch;
    Update([&](AChanInfo& row) {
      PushControlKey(row.KeyCtrl, d_, now_);
      ch = row;
    });
    // The start key comes from the system settings alone, while the stop key may be the line's
    // own.
    const std::string& start = rec.WPRecStartKey;
    const std::string& stop = ch.LinePro.RecordStartMode == start_mode::kGlobal
                                  ? rec.WPRecStopKey
                                  : ch.LinePro.WPRecStopKey;

    if (rec.WPRecStartByKey && !start.empty() && ch.RecState == rec_state::kFree) {
      const std::string& buffer = ch.KeyCtrl.KeyBuffer;
      bool complete = false;
      if (start.find('X') != std::string::npos)
        complete = WildcardKeyComplete(buffer, start, stop);
      else if (buffer == start)
        complete = true;
      else
        Update([&](AChanInfo& row) { CutBackToStartKey(row.KeyCtrl.KeyBuffer, start); });
      if (complete) {
        StartRecording(ctx_, c_);
        SetBuffer("");
      }
    }

    // The start above may have changed the state and emptied the buffer, so the row is read again.
    // With equal start and stop keys, the key that starts a recording therefore does not stop it
    // at once.
    const auto now_ch = state_.CopyChannel(c_);
    if (!now_ch || stop.empty() || now_ch->RecState != rec_state::kRecording) return;
    if (now_ch->KeyCtrl.KeyBuffer == stop) {
      StopAndFileRecording(ctx_, c_);
      SetBuffer("");
      ResetChannelCall(ctx_, c_);
      Update([&](AChanInfo& row) {
        row.WPStopTime = now_;
        row.WPStopPending = true;
      });
    } else {
      Update([&](AChanInfo& row) { CutBackToKey(row.KeyCtrl.KeyBuffer, stop); });
    }
  }

  void SetBuffer(std::string text) {
    Update([&](AChanInfo& row) { row.KeyCtrl.KeyBuffer = std::move(text); });
  }

  template <class F>
  void Update(F&& change) {
    state_.UpdateChannel(c_, std::forward<F>(change));
  }

  EngineContext& ctx_;
  CoreState& state_;
  const std::shared_ptr<const Settings> settings_;
  const int c_;
  const std::string d_;
  const DateTime now_;
  int mode_ = 0;
};

}  // namespace

EventOutcome HandleDtmf(EngineContext& ctx, int c, int key) {
  return DtmfEvent(ctx, c, key).Handle();
}

}  // namespace kelvane::core
