#pragma once

#include <cstdint>

// The numbers the channel table, the call record and the settings hold for a
// line's state, its recording, its start mode and a call's type. They are the
// values stored in files and databases and sent to clients, so the fields stay
// plain integers and every comparison names its value here.
namespace kelvane::core {

// AChanInfo::LineState.
namespace line_state {
enum : std::int32_t { kOnHook = 0, kOffHook = 1, kOffline = 2 };
}

// AChanInfo::RecState.
namespace rec_state {
enum : std::int32_t { kFree = 1, kRecording = 2 };
}

// AChanInfo::StartMode, ALineProInfo::RecordStartMode and [RecInfo] RecControlMode.
namespace start_mode {
enum : std::int32_t {
  kGlobal = -1,       // a line's RecordStartMode: use RecControlMode
  kVoltage = 0,       // off hook starts, on hook stops
  kKeys = 1,          // DTMF start and stop keys
  kVoice = 2,         // voice control
  kManual = 3,        // the operator or a client starts and stops
  kVoiceRemote = 4,   // voice plus remote control
  kContinuous = 5,    // window counter: records while the box is connected
};
}

// ACallLogInfo::CallType.
namespace call_type {
enum : std::int32_t {
  kIncoming = 0,
  kOutgoing = 1,
  kMissed = 2,
  kUndetermined = 3,
  kOutgoingUnanswered = 4,
};
}

}  // namespace kelvane::core
