#pragma once

#include <cstdint>
#include <string_view>

#include "platform/card_mixer.h"

namespace kelvane::platform {

class AudioBackend;

// What a mixer call has to tell the user; kNone when nothing.
enum class MixerFault {
  kNone,
  kNoControl,    // the line has no volume (or mute) control
  kReadFailed,   // the control's value could not be read
  kWriteFailed,  // the control's value could not be written
};
// The text shown to the user for a fault; empty for kNone.
std::string_view mixer_fault_text(MixerFault fault);

struct MixerVolume {
  std::uint16_t volume = 0;  // 0 when it cannot be read
  MixerFault fault = MixerFault::kNone;
};

struct MixerMute {
  bool muted = false;  // false when it cannot be read
  MixerFault fault = MixerFault::kNone;
};

struct MixerStatus {
  // 0 once the mixer was opened (whatever happened next), -1 without a sound
  // card, else the AudioError that kept the mixer from opening.
  int status = 0;
  MixerFault fault = MixerFault::kNone;
};

// Volume and mute of the sound card's lines. Each call opens the card's
// mixer, does its one job and closes it again, so nothing goes stale when
// other programs change the mixer. Volumes run 0..65535 over the control's
// whole range. Without a sound card, or when the card lacks the line, the
// calls do nothing and report no fault.
class SoundMixer {
 public:
  explicit SoundMixer(AudioBackend& backend);

  MixerVolume volume(MixerLine line) const;
  // Only the low 16 bits of `volume` count: 65536 is 0.
  MixerStatus set_volume(MixerLine line, std::uint32_t volume) const;
  MixerMute muted(MixerLine line) const;
  MixerStatus set_muted(MixerLine line, bool muted) const;

 private:
  AudioBackend& backend_;
};

}  // namespace kelvane::platform
