#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <span>

#include "base/tables.h"

namespace kelvane::tavolink {

struct TavoConfig;

// Linear level (0..32767) of a level in dB relative to full scale: values
// above 0 dB give 32767, -infinity gives 0. NaN has no level (false).
bool vox_level_from_db(double db, std::uint16_t* level);
// The level in dB; level 0 reads as -100 dB, the bottom of the ini range.
double vox_db_from_level(std::uint16_t level);

// Thresholds of one channel: linear levels and the run-on in 40 ms blocks.
struct VoxLevels {
  std::uint16_t on_level = 8000;
  std::uint16_t off_level = 4000;
  std::uint16_t run_on_blocks = 500;
};

// Turns blocks of samples into voice-on and voice-off. The envelope starts
// from 0 in every block.
class VoxDetector {
 public:
  enum Result { kNone = 0, kOn = 1, kOff = 2 };

  void configure(const VoxLevels& levels) { levels_ = levels; }
  const VoxLevels& levels() const { return levels_; }
  bool on() const { return state_ == 1; }
  Result step(std::span<const std::int16_t> samples);

 private:
  VoxLevels levels_;
  int state_ = 0;
  int counter_ = 0;
};

// The VOX thresholds of every channel, from "tavo.ini" [VOX] at start and
// changed by the host in dB; each change reaches the channel's detector at once.
class VoxTable {
 public:
  struct Params {
    float on_db = 0;
    float off_db = 0;
    std::uint16_t run_on_ms = 0;
  };

  // Start values for every channel. Out-of-range values give -40 dB, -50 dB
  // and 2000 ms; the run-on counts whole seconds.
  void configure(const TavoConfig& config);
  // -2 (nothing changed) when a level is NaN, else 0.
  int set(int channel, const Params& params);
  Params get(int channel) const;
  VoxLevels levels(int channel) const;
  // The channel's detector with the current thresholds (for a voice path).
  VoxDetector::Result detect(int channel, std::span<const std::int16_t> samples);

 private:
  mutable std::mutex lock_;
  std::array<VoxLevels, kMaxChannels> levels_{};
  std::array<VoxDetector, kMaxChannels> detectors_{};
};

}  // namespace kelvane::tavolink
