/*
 * Tests TimeStretcher on generated signals by two measures, the length of the output and its rate
 * of sign changes. Length shows whether the tempo follows the requested rate, and sign changes
 * show whether the pitch stays. Input goes through process in pieces, and flush must come last to
 * bring out what the stretcher still holds.
 */
#include "codec/time_stretch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "signals.h"

namespace kelvane::codec {
namespace {

// Feeds `in` in chunks of `chunk` samples (as the player does) and flushes.
std::vector<std::int16_t> stretch(unsigned sample_rate, double rate,
                                  const std::vector<std::int16_t>& in, std::size_t chunk) {
  TimeStretcher stretcher(sample_rate);
  std::vector<std::int16_t> out;
  // chunk must not be zero, or the loop would never advance. The last piece is cut to what is
  // left.
  for (std::size_t at = 0; at < in.size(); at += chunk) {
    stretcher.process(std::span(in).subspan(at, std::min(chunk, in.size() - at)), rate, &out);
  }
  stretcher.flush(&out);
  return out;
}

std::vector<std::int16_t> sine(unsigned sample_rate, double hz, double seconds) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(sample_rate * seconds));
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] =
        static_cast<std::int16_t>(std::lround(8000 * std::sin(2 * M_PI * hz * i / sample_rate)));
  }
  return out;
}

// Sign changes per second between `from` and `to`.
double crossings_per_second(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to,
                            unsigned sample_rate) {
  int count = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    // Zero counts as positive, so a sine rising through exactly 0 is counted once. It changes sign
    // twice a cycle, so 440 Hz gives about 880 a second.
    if ((s[i - 1] < 0) != (s[i] < 0)) ++count;
  }
  return count * double(sample_rate) / double(to - from);
}

TEST(TimeStretcher, RateOneLeavesTheSamplesAsTheyAre) {
  const std::vector<std::int16_t> noise = test::make_signal(test::Signal::kNoise, 8000, 1);
  // From single samples to the whole input at once: how the input is split must not show in the
  // output.
  for (const std::size_t chunk : {1u, 333u, 400u, 8000u}) {
    EXPECT_EQ(stretch(8000, 1.0, noise, chunk), noise) << chunk;
  }
}

struct StretchCase {
  unsigned sample_rate;
  double rate;
  double hz;
};

class TimeStretchRates : public ::testing::TestWithParam<StretchCase> {};

TEST_P(TimeStretchRates, LengthFollowsTheRateAndPitchStays) {
  const StretchCase c = GetParam();
  const std::vector<std::int16_t> in = sine(c.sample_rate, c.hz, 1.0);
  const std::vector<std::int16_t> out = stretch(c.sample_rate, c.rate, in, c.sample_rate / 20);
  const double window = 0.025 * c.sample_rate;
  // At 8000 Hz and rate 0.5, 8000 samples should become 16000, give or take the 200 that make up
  // 25 ms.
  EXPECT_NEAR(double(out.size()), in.size() / c.rate, window);
  // Whole seconds of a steady tone keep its frequency; the edges are left out.
  const double expected = 2 * c.hz;
  EXPECT_NEAR(crossings_per_second(out, out.size() / 10, out.size() * 9 / 10, c.sample_rate),
              expected, expected * 0.03);
}

INSTANTIATE_TEST_SUITE_P(Rates, TimeStretchRates,
                         ::testing::Values(StretchCase{8000, 0.5, 440}, StretchCase{8000, 1.5, 440},
                                           StretchCase{8000, 0.75, 1000},
                                           StretchCase{8000, 1.25, 300},
                                           StretchCase{44100, 0.5, 440},
                                           StretchCase{44100, 1.5, 440}));

TEST(TimeStretcher, RateMayChangeMidStreamWithoutLosingInput) {
  // Slow, normal and fast in turn: the lengths add up as each part's rate says.
  const std::vector<std::int16_t> in = sine(8000, 440, 1.2);
  TimeStretcher stretcher(8000);
  std::vector<std::int16_t> out;
  const double rates[] = {0.5, 1.0, 1.5};
  for (int part = 0; part < 3; ++part) {
    stretcher.process(std::span(in).subspan(part * 3200, 3200), rates[part], &out);
  }
  stretcher.flush(&out);
  // The parts should give 6400, 3200 and about 2133 samples, 11733 together, within 400. Input
  // dropped at a rate change would show up as a shorter result.
  EXPECT_NEAR(double(out.size()), 3200 / 0.5 + 3200 + 3200 / 1.5, 2 * 0.025 * 8000);
  EXPECT_NEAR(crossings_per_second(out, 800, out.size() - 800, 8000), 880, 880 * 0.03);
}

}  // namespace
}  // namespace kelvane::codec
