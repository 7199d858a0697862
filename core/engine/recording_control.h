#pragma once

namespace kelvane::core {

// What remote recording control asks of the recording side of the engine.
class RecordingControl {
 public:
  virtual ~RecordingControl() = default;
  // Starts a recording of channel `c` (StartRecording); true when it started.
  virtual bool Start(int c) = 0;
  // Ends channel `c`'s recording and its call: the device stops recording,
  // RecStopTime := now, the call record is finished (not missed, not a failed
  // outbound call), and the channel's recording and call data are cleared.
  virtual void Stop(int c) = 0;
  // Tells the channel's box that the channel's recording state changed
  // (board parameter 1108 with the channel index).
  virtual void NotifyBoard(int board, int c) = 0;
};

}  // namespace kelvane::core
