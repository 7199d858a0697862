#include "ms_adpcm_trials.h"

#include <cmath>
#include <cstring>

namespace kelvane::codec {
namespace {

// All fourteen trials run at once, one per vector lane: lanes 0..6 of the
// first vector code with pair k and s0, those of the second with pair k and
// its s1 (lane 7 of both repeats pair 0 and is ignored). The arithmetic is
// exact integer work, so the lanes give the same results as one trial after
// the other.
constexpr std::size_t kLanes = 8;
using Lane = std::int32_t __attribute__((vector_size(kLanes * sizeof(std::int32_t))));
using LaneU = std::uint32_t __attribute__((vector_size(kLanes * sizeof(std::uint32_t))));
using LaneCode = std::int8_t __attribute__((vector_size(kLanes)));

struct Trials {
  Lane p1;
  Lane p2;
  Lane step;
  // The squared differences, split in halves so that 498 of them fit in
  // 32 bits a lane.
  LaneU sum_low;
  LaneU sum_high;
};

[[gnu::always_inline]] inline void clamp_lanes(Lane& v, int low, int high) {
  const Lane below = v < low;
  v = (v & ~below) | (low & below);
  const Lane above = v > high;
  v = (v & ~above) | (high & above);
}

// One sample through eight trials; `code` receives each lane's code + 8.
// The division t / step is done bit by bit: the code is the largest c in
// 0..15 with c * step <= t.
using Codes = std::array<std::int8_t, kLanes>;

[[gnu::always_inline]] inline void trial_sample(int x, const Lane& c1, const Lane& c2, Trials& tr,
                                                Codes& code) {
  const Lane step = tr.step;
  const Lane prediction = (tr.p1 * c1 + tr.p2 * c2) >> 8;
  const Lane t = x - prediction + (step << 3) + (step >> 1);
  Lane c = {};
  Lane cs = {};  // c * step
  for (int bit = 3; bit >= 0; --bit) {
    const Lane add = step << bit;
    const Lane take = cs + add <= t;
    c |= take & (1 << bit);
    cs += add & take;
  }
  Lane reconstructed = prediction + cs - (step << 3);
  clamp_lanes(reconstructed, -32768, 32767);
  // The adaptation table by |code - 8|: 230 up to 3, then 307, 409, 512, 614, 768.
  const Lane negative = c < 8;
  const Lane magnitude = ((8 - c) & negative) | ((c - 8) & ~negative);
  const Lane adaptation = 230 + ((magnitude >= 4) & 77) + ((magnitude >= 5) & 102) +
                          ((magnitude >= 6) & 103) + ((magnitude >= 7) & 102) +
                          ((magnitude >= 8) & 154);
  Lane next = (adaptation * step) >> 8;
  clamp_lanes(next, kAdpcmMinStep, kAdpcmMaxStep);
  tr.step = next;
  tr.p2 = tr.p1;
  tr.p1 = reconstructed;
  // |x - r| < 2^16, so its square fits an unsigned lane exactly.
  const LaneU d = reinterpret_cast<LaneU>(x - reconstructed);
  const LaneU square = d * d;
  tr.sum_low += square & 0xFFFF;
  tr.sum_high += square >> 16;
  const LaneCode packed = __builtin_convertvector(c, LaneCode);
  std::memcpy(code.data(), &packed, sizeof(packed));
}

struct Search {
  Trials first;   // s0
  Trials second;  // s1
  Lane s1;
  decltype(MsAdpcmTrials::codes)& codes;
};

[[gnu::always_inline]] inline void search(const std::int16_t* in, int s0, Search& s) {
  Lane c1, c2;
  for (std::size_t k = 0; k < kLanes; ++k) {
    const AdpcmPair& pair = kAdpcmPairs[k < kAdpcmPairs.size() ? k : 0];
    c1[k] = pair.c1;
    c2[k] = pair.c2;
  }
  const Trials start{Lane{} + in[1], Lane{} + in[0], Lane{}, LaneU{}, LaneU{}};
  constexpr std::size_t kProbe = 2 + 32;
  // The second step of each pair follows the first 32 coded samples with s0.
  s.first = start;
  s.first.step += s0;
  for (std::size_t i = 2; i < kProbe; ++i)
    trial_sample(in[i], c1, c2, s.first, s.codes[i - 2][0]);
  s.s1 = (3 * s0 + s.first.step) >> 2;  // both terms are positive
  clamp_lanes(s.s1, kAdpcmMinStep, kAdpcmMaxHeaderStep);
  s.second = start;
  s.second.step = s.s1;
  for (std::size_t i = 2; i < kProbe; ++i)
    trial_sample(in[i], c1, c2, s.second, s.codes[i - 2][1]);
  for (std::size_t i = kProbe; i < kMsAdpcmBlockSamples; ++i) {
    trial_sample(in[i], c1, c2, s.first, s.codes[i - 2][0]);
    trial_sample(in[i], c1, c2, s.second, s.codes[i - 2][1]);
  }
}

__attribute__((target("avx2"))) void search_avx2(const std::int16_t* in, int s0, Search& s) {
  search(in, s0, s);
}

void search_baseline(const std::int16_t* in, int s0, Search& s) {
  search(in, s0, s);
}

bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

std::int64_t trial_error(const Trials& tr, std::size_t lane) {
  const std::int64_t sum = (std::int64_t{tr.sum_high[lane]} << 16) + tr.sum_low[lane];
  return static_cast<std::int64_t>(
      std::sqrt(static_cast<double>(sum) / static_cast<double>(kMsAdpcmBlockSamples)));
}

}  // namespace

void run_ms_adpcm_trials(std::span<const std::int16_t, kMsAdpcmBlockSamples> in, int s0,
                         MsAdpcmTrials& out, TrialUnit unit) {
  Search s{{}, {}, {}, out.codes};
  if (unit == TrialUnit::kWidest && has_avx2()) {
    search_avx2(in.data(), s0, s);
  } else {
    search_baseline(in.data(), s0, s);
  }
  for (std::size_t k = 0; k < kAdpcmPairs.size(); ++k) {
    out.s1[k] = s.s1[k];
    out.error[0][k] = trial_error(s.first, k);
    out.error[1][k] = trial_error(s.second, k);
    out.end_step[0][k] = s.first.step[k];
    out.end_step[1][k] = s.second.step[k];
  }
}

}  // namespace kelvane::codec
