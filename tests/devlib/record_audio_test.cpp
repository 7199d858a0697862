#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "voice/agc.h"
#include "voice/record_filter.h"

namespace kelvane::tavolink {
namespace {

TEST(RecordAudio, AgcLiftsQuietVoiceAndFollowsItsOwnOutput) {
  Agc agc;
  agc.reset();
  // Gain 10 while the envelope is low; the third sample already sees the
  // envelope of the first two outputs (level 2343) and gets 157/16.
  EXPECT_EQ(agc.process(1000), 10000);
  EXPECT_EQ(agc.process(1000), 10000);
  EXPECT_EQ(agc.process(1000), 9812);

  // Loud voice settles near unity gain and never reaches -32768.
  agc.reset();
  std::int16_t out = 0;
  for (int i = 0; i < 8000; ++i)
    out = agc.process(i % 2 == 0 ? 20000 : -32768);
  EXPECT_GE(out, -32767);
  EXPECT_LT(out, -20000);
}

TEST(RecordAudio, FilterKeepsInputHistoryAcrossCalls) {
  RecordFilter filter;
  std::array<std::int16_t, 2> first{1000, 0};
  std::array<std::int16_t, 2> second{0, 0};
  filter.run(first);
  filter.run(second);
  EXPECT_EQ(first, (std::array<std::int16_t, 2>{2000, -1414}));
  EXPECT_EQ(second, (std::array<std::int16_t, 2>{500, 0}));

  std::array<std::int16_t, 2> loud{30000, -30000};
  filter.reset();
  filter.run(loud);
  EXPECT_EQ(loud, (std::array<std::int16_t, 2>{32767, -32768}));
}

TEST(RecordAudio, GainIsLinearFromDecibelsAndClamped) {
  std::vector<std::int16_t> samples{1000, -1000, 30000, -30000};
  apply_gain(1.9952623f, samples);  // +6 dB
  EXPECT_EQ(samples, (std::vector<std::int16_t>{1995, -1995, 32767, -32768}));
}

}  // namespace
}  // namespace kelvane::tavolink
