/*
 * Decides on a copy of the channel's row whether a manual start or stop may go ahead, and leaves
 * the recording work to RecordingControl.
 */
#include "core/engine/manual_recording.h"

#include <string>

#include "core/engine/recording_control.h"
#include "core/engine/session_id.h"
#include "core/model/state_codes.h"
#include "core/state/core_state.h"
#include "platform/clock.h"

namespace kelvane::core {

ManualRecording::ManualRecording(CoreState& state, RecordingControl& recording,
                                 const platform::Clock& clock)
    : state_(state), recording_(recording), clock_(clock) {}

bool ManualRecording::MayStart(const AChanInfo& ch) {
  return ch.StartMode == start_mode::kManual && ch.RecState == rec_state::kFree;
}

bool ManualRecording::Start(int c) {
  const auto ch = state_.CopyChannel(c);
  if (!ch || !MayStart(*ch)) return false;
  // An ID already on the row is kept. A new one is stored before the recording starts, and a
  // refused start does not take it off again, so the next try uses the same ID.
  if (ch->SessionID.empty()) {
    const std::string id = NewSessionID(state_, clock_.now());
    state_.UpdateChannel(c, [&id](AChanInfo& row) { row.SessionID = id; });
  }
  return recording_.Start(c);
}

bool ManualRecording::Stop(int c) {
  const auto ch = state_.CopyChannel(c);
  if (!ch || ch->RecState != rec_state::kRecording) return false;
  recording_.Stop(c);
  return true;
}

}  // namespace kelvane::core
