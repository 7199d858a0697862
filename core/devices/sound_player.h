#pragma once

#include <filesystem>

namespace kelvane::core {

// The PC's sounds: wave files played by the wave library (alarms, the start
// sound) and the alarm beep. Neither call waits for the sound to end.
class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;

  // True while a wave file plays.
  virtual bool Playing() = 0;
  // Starts a wave file; 0 started, non-zero refused (one plays already, or
  // the file or the output device cannot be opened).
  virtual int PlayFile(const std::filesystem::path& file) = 0;
  // The 1200 Hz beep of 50 ms.
  virtual void Beep() = 0;
};

}  // namespace kelvane::core
