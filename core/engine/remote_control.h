#pragma once

#include "core/devices/message_server_link.h"
#include "core/engine/manual_recording.h"

namespace kelvane::platform {
class Clock;
}

namespace kelvane::core {

class CoreState;
class RecordingControl;

// Remote recording control through the message server: message clients
// start and stop the recording of their own channel (start mode 4); one TCP
// peer starts, stops and queries any channel in start mode 3 with
// fixed-width text commands, whose starts and stops are the manual ones.
// User-interface thread.
class RemoteControl {
 public:
  RemoteControl(CoreState& state, MessageServerLink& link, RecordingControl& recording,
                const platform::Clock& clock);

  // Takes and handles at most 10 events when a listener is enabled.
  void PollMessageServer();
  // A client's control payload: type byte, then caller, callee and note fields.
  void HandleClientCommand(const MsgServerMessage& message);
  // One TCP receive: access word (20), command (1), channel number (3).
  void HandleTcpControl(const MsgServerMessage& message);

 private:
  void HandleEvent(const MsgServerEvent& event);
  void HandleClientData(int channel);
  void StopFromClient(int c, int board);

  CoreState& state_;
  MessageServerLink& link_;
  RecordingControl& recording_;
  const platform::Clock& clock_;
  ManualRecording manual_;
};

}  // namespace kelvane::core
