#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/devices/sound_player.h"

namespace kelvane::core::testing {

// The PC's sounds, written down: the names of the files played and the beeps.
class FakeSoundPlayer final : public SoundPlayer {
 public:
  bool playing = false;
  int play_result = 0;
  std::vector<std::string> played;  // file names
  int beeps = 0;

  bool Playing() override { return playing; }
  int PlayFile(const std::filesystem::path& file) override {
    played.push_back(file.filename().string());
    return play_result;
  }
  void Beep() override { ++beeps; }
};

}  // namespace kelvane::core::testing
