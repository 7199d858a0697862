#pragma once

#include <memory>

#include "core/devices/sound_player.h"
#include "core/devices/tone_beeper.h"

namespace kelvane::platform {
class AudioBackend;
}

namespace kelvane::core {

// Wave files through libdalvero; the beep through the platform audio layer.
class DalveroSoundPlayer final : public SoundPlayer {
 public:
  // Without a backend the beeps are dropped.
  explicit DalveroSoundPlayer(std::unique_ptr<platform::AudioBackend> beep_backend);

  bool Playing() override;
  int PlayFile(const std::filesystem::path& file) override;
  void Beep() override;

 private:
  ToneBeeper beeper_;
};

}  // namespace kelvane::core
