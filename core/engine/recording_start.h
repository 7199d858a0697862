#pragma once

namespace kelvane::core {

struct EngineContext;

// What StartRecording did.
enum class StartResult {
  kStarted,
  kNotAllowed,    // line may not record now, number forbidden, or already recording
  kNoSpace,       // no recording folder with space
  kFolderFailed,  // the day or channel folder could not be created
  kNameFailed,    // no free file name could be created
  kDeviceRefused,
};

// Starts a recording of channel `c` into a new wave file when the line may
// record now. A failure equal to `quiet_failure` is not logged again.
StartResult StartRecording(EngineContext& ctx, int c,
                           StartResult quiet_failure = StartResult::kStarted);

// Per-call fields back to idle.
void ResetChannelCall(EngineContext& ctx, int c);
// Per-recording fields back to idle.
void ClearChannelRecord(EngineContext& ctx, int c);

}  // namespace kelvane::core
