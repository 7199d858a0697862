#pragma once

#include <cstdint>
#include <span>

namespace kelvane::tavolink {

// The fixed filter of the record path, in single precision:
// y[n] = 2.0 x[n] - 1.41421 x[n-1] + 0.5 x[n-2], limited to 16 bits and
// truncated toward zero. The history keeps inputs, not outputs, and carries
// from chunk to chunk and from one recording to the next.
class RecordFilter {
 public:
  void run(std::span<std::int16_t> samples);
  void reset();

 private:
  float x1_ = 0.0f;
  float x2_ = 0.0f;
};

// Multiplies by a linear gain in single precision, limited to 16 bits and
// truncated toward zero.
void apply_gain(float linear_gain, std::span<std::int16_t> samples);

}  // namespace kelvane::tavolink
