#pragma once

namespace kelvane::platform {
class Clock;
}

namespace kelvane::core {

class CoreState;
class RecordingControl;
struct AChanInfo;

// The recordings that people start and stop by hand: the live view's record
// and stop buttons, the remote TCP peer's commands and web users all go
// through this one start and this one stop.
class ManualRecording {
 public:
  ManualRecording(CoreState& state, RecordingControl& recording, const platform::Clock& clock);

  // A line in the manual start mode that is not recording.
  static bool MayStart(const AChanInfo& ch);

  // Starts channel `c`'s recording when MayStart allows it, opening a
  // session for the call when it has none; true when the channel records now.
  bool Start(int c);
  // Stops channel `c`'s recording when it records (whatever its start mode)
  // and ends the call with it: the call record is filed and the per-call
  // fields go back to idle (ResetChannelCall), so the next recording is a
  // new call with a new session. True when a recording was stopped.
  bool Stop(int c);

 private:
  CoreState& state_;
  RecordingControl& recording_;
  const platform::Clock& clock_;
};

}  // namespace kelvane::core
