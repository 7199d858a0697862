/*
 * Turns blocks of 16-bit samples into voice-on and voice-off events, with one detector per
 * channel. Levels arrive in dB, are kept as linear values and are compared with the envelope peak
 * of a block. A separate on and off threshold and a run-on count keep short pauses from ending the
 * voice. One mutex covers thresholds and detectors, so a change cannot fall into the middle of a
 * detection.
 */
#include "voice/vox.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/tavo_config.h"

namespace kelvane::tavolink {
namespace {

constexpr double kFullScale = 32767.0;
constexpr double kFloorDb = -100.0;
constexpr int kBlocksPerSecond = 25;  // 40 ms blocks

int configured_db(int value, int fallback) {
  return value >= -100 && value <= -2 ? value : fallback;
}

}  // namespace

bool vox_level_from_db(double db, std::uint16_t* level) {
  if (std::isnan(db)) return false;
  const double linear = std::pow(10.0, db / 20.0) * kFullScale;
  // Clamped before the conversion: above 0 dB (or +inf) the value would not
  // fit, and -inf gives 0.
  *level = static_cast<std::uint16_t>(std::clamp(linear, 0.0, kFullScale));
  return true;
}

double vox_db_from_level(std::uint16_t level) {
  // Level 0 (from -100 dB down) reads as the bottom of the range, not -inf.
  if (level == 0) return kFloorDb;
  return 20.0 * std::log10(level / kFullScale);
}

VoxDetector::Result VoxDetector::step(std::span<const std::int16_t> samples) {
  std::int64_t envelope = 0;
  std::int64_t peak = 0;
  for (const std::int16_t x : samples) {
    // Each sample adds 32 times its magnitude and takes away about 1/1024 of the envelope. At a
    // steady magnitude of 1000 the two balance near 32768 * 1000, which >> 15 brings back to 1000;
    // a block of a few hundred samples ends below that.
    envelope += 32 * std::abs(static_cast<int>(x)) - 64 * (envelope >> 16);
    peak = std::max(peak, envelope >> 15);
  }
  if (state_ == 0) {
    if (peak > levels_.on_level) {
      counter_ = levels_.run_on_blocks;
      state_ = 1;
      return kOn;
    }
    return kNone;
  }
  if (peak < levels_.off_level) {
    // With a run-on of 50, the 50th quiet block in a row gives kOff; a block at or above off_level
    // starts the count again.
    if (--counter_ <= 0) {
      state_ = 0;
      return kOff;
    }
  } else {
    counter_ = levels_.run_on_blocks;
  }
  return kNone;
}

void VoxTable::configure(const TavoConfig& config) {
  VoxLevels start;
  vox_level_from_db(configured_db(config.vox_on_level, -40), &start.on_level);
  vox_level_from_db(configured_db(config.vox_off_level, -50), &start.off_level);
  const int run_on_ms =
      config.vox_run_on_ms >= 50 && config.vox_run_on_ms <= 30000 ? config.vox_run_on_ms : 2000;
  start.run_on_blocks = static_cast<std::uint16_t>(run_on_ms / 1000 * kBlocksPerSecond);
  std::lock_guard guard(lock_);
  levels_.fill(start);
  for (auto& detector : detectors_) {
    detector = VoxDetector{};
    detector.configure(start);
  }
}

int VoxTable::set(int channel, const Params& params) {
  VoxLevels levels;
  if (!vox_level_from_db(params.on_db, &levels.on_level) ||
      !vox_level_from_db(params.off_db, &levels.off_level)) {
    return -2;
  }
  // Fractions of a second count here, unlike in configure(): 2500 ms is 62.5, cut to 62 blocks,
  // and get() then reports 2480 ms.
  levels.run_on_blocks = static_cast<std::uint16_t>(params.run_on_ms / 1000.0 * kBlocksPerSecond);
  std::lock_guard guard(lock_);
  levels_.at(channel) = levels;
  // Only the thresholds are replaced: a channel in voice-on stays on, and its count runs on until
  // a louder block reloads it.
  detectors_.at(channel).configure(levels);
  return 0;
}

VoxTable::Params VoxTable::get(int channel) const {
  const VoxLevels levels = this->levels(channel);
  return Params{static_cast<float>(vox_db_from_level(levels.on_level)),
                static_cast<float>(vox_db_from_level(levels.off_level)),
                static_cast<std::uint16_t>(levels.run_on_blocks * 1000 / kBlocksPerSecond)};
}

VoxLevels VoxTable::levels(int channel) const {
  std::lock_guard guard(lock_);
  return levels_.at(channel);
}

VoxDetector::Result VoxTable::detect(int channel, std::span<const std::int16_t> samples) {
  std::lock_guard guard(lock_);
  return detectors_.at(channel).step(samples);
}

}  // namespace kelvane::tavolink
