/*
 * Scales each sample by a gain taken from the envelope of earlier outputs, so a sample's own
 * output counts only from the next one on. The envelope is kept with 15 fraction bits.
 */
#include "voice/agc.h"

#include <algorithm>
#include <cstdlib>

namespace kelvane::tavolink {

void Agc::reset() {
  envelope_ = 0;
  last_output_ = 0;
  hold_ = kHoldSamples;
}

std::int16_t Agc::process(std::int16_t x) {
  std::int32_t level = envelope_ >> 15;
  const std::int32_t a = std::abs(static_cast<std::int32_t>(last_output_));
  if (a > level) {
    envelope_ = envelope_ + 4096 * a - 8192 * (envelope_ >> 16);
    hold_ = kHoldSamples;
    level = envelope_ >> 15;
  } else if (hold_ > 0) {
    --hold_;
  } else {
    envelope_ = envelope_ - 64 * (envelope_ >> 16);
    level = envelope_ >> 15;
  }

  // Gain in sixteenths.
  std::int32_t gain = 160;
  // Level 10000 gives -64 + 160 = 96 sixteenths, a gain of 6.
  if (level > 2000) gain = std::clamp((((2000 - level) * 524) >> 16) + 160, 16, 160);
  const std::int32_t y = std::clamp((static_cast<std::int32_t>(x) * gain) >> 4, -32767, 32767);
  last_output_ = static_cast<std::int16_t>(y);
  return last_output_;
}

void Agc::process(std::span<std::int16_t> samples) {
  for (std::int16_t& s : samples)
    s = process(s);
}

}  // namespace kelvane::tavolink
