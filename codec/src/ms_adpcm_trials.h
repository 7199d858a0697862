#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/ms_adpcm.h"

namespace kelvane::codec {

struct AdpcmPair {
  int c1;
  int c2;
};
inline constexpr std::array<AdpcmPair, 7> kAdpcmPairs = {
    {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};
inline constexpr int kAdpcmMinStep = 16;
// The block header holds the step as a signed 16-bit value.
inline constexpr int kAdpcmMaxHeaderStep = 32767;
// Far above any step a real stream reaches; keeps hostile blocks from
// overflowing the arithmetic.
inline constexpr int kAdpcmMaxStep = 1 << 21;
static_assert(768LL * kAdpcmMaxStep < (1LL << 31));

inline constexpr std::size_t kAdpcmCodedSamples = kMsAdpcmBlockSamples - 2;

// The fourteen whole-block trials of one block: each pair with the carried
// step s0 (index 0) and with the pair's own s1 (index 1).
struct MsAdpcmTrials {
  std::array<int, kAdpcmPairs.size()> s1;
  // Integer part of the root mean square difference over all 500 samples
  // (the two stored samples count as exact).
  std::array<std::array<std::int64_t, kAdpcmPairs.size()>, 2> error;
  // The step after the last sample, carried to the next block.
  std::array<std::array<int, kAdpcmPairs.size()>, 2> end_step;
  // code + 8 (0..15) of every coded sample, by trial; entry 7 is unused.
  std::array<std::array<std::array<std::int8_t, 8>, 2>, kAdpcmCodedSamples> codes;
};

// kWidest uses the widest vector unit the processor has; kBaseline the one
// every x86-64 has. Both give the same results.
enum class TrialUnit { kWidest, kBaseline };

void run_ms_adpcm_trials(std::span<const std::int16_t, kMsAdpcmBlockSamples> in, int s0,
                         MsAdpcmTrials& out, TrialUnit unit = TrialUnit::kWidest);

}  // namespace kelvane::codec
