/*
 * Filters or scales recorded samples in place, going through float and limiting the result to 16
 * bits.
 */
#include "voice/record_filter.h"

#include <algorithm>

namespace kelvane::tavolink {
namespace {

// Clamped first, so the conversion never sees a value outside 16 bits.
std::int16_t to_sample(float v) {
  return static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

}  // namespace

void RecordFilter::reset() {
  x1_ = 0.0f;
  x2_ = 0.0f;
}

void RecordFilter::run(std::span<std::int16_t> samples) {
  constexpr float kB0 = 2.0f;
  constexpr float kB1 = -1.41421f;
  constexpr float kB2 = 0.5f;
  for (std::int16_t& s : samples) {
    const float x = s;
    const float y = kB0 * x + kB1 * x1_ + kB2 * x2_;
    // The older input moves on first, then x is stored. It was read before s is overwritten, so
    // the history holds inputs.
    x2_ = x1_;
    x1_ = x;
    s = to_sample(y);
  }
}

void apply_gain(float linear_gain, std::span<std::int16_t> samples) {
  for (std::int16_t& s : samples)
    s = to_sample(static_cast<float>(s) * linear_gain);
}

}  // namespace kelvane::tavolink
