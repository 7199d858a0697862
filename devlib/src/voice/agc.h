#pragma once

#include <cstdint>
#include <span>

namespace kelvane::tavolink {

// Automatic gain of a recording line: the envelope follows the output
// (feedback), rising by an eighth of the difference per sample, holding for
// 800 samples (100 ms) after the last rise, then falling by 1/1024 per
// sample. The gain runs from 10 (quiet) down to 1 (loud).
class Agc {
 public:
  static constexpr std::int16_t kHoldSamples = 800;

  // Envelope 0, last output 0, hold 800.
  void reset();
  std::int16_t process(std::int16_t x);
  void process(std::span<std::int16_t> samples);

 private:
  std::int32_t envelope_ = 0;
  std::int16_t last_output_ = 0;
  std::int16_t hold_ = kHoldSamples;
};

}  // namespace kelvane::tavolink
