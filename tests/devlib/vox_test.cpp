/*
 * Tests of the voice detector's table of per-channel levels. Levels go in as decibels below full
 * scale and are kept as 16-bit sample values, and the run-on time is kept as a number of 40 ms
 * blocks, so values read back can differ slightly from those set. Feeding sample blocks to detect
 * then shows when a channel reports on and off.
 */
#include "voice/vox.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "base/tavo_config.h"

namespace kelvane::tavolink {
namespace {

VoxTable::Params start_params(int on, int off, int run_on) {
  TavoConfig config;
  config.vox_on_level = on;
  config.vox_off_level = off;
  config.vox_run_on_ms = run_on;
  VoxTable table;
  table.configure(config);
  // No set call has touched this channel, so what comes back stems from the configuration alone.
  return table.get(959);
}

TEST(TavoVox, StartValuesFromTheIniFile) {
  struct Case {
    int on, off, run_on;
    float on_db, off_db;
    int run_on_ms;
  };
  // Levels of -100 and -2 are taken as they are, while -1 and -101 are replaced by -40 and -50,
  // not moved to the nearest limit. A run-on of 1500 becomes 1000; 40 and 40000 both become 2000.
  const Case cases[] = {
      {-35, -45, 2000, -35, -45, 2000},
      {-1, -101, 1500, -40, -50, 1000},
      {-100, -2, 40, -100, -2, 2000},
      {-20, -30, 40000, -20, -30, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.on);
    const VoxTable::Params p = start_params(c.on, c.off, c.run_on);
    EXPECT_NEAR(p.on_db, c.on_db, 0.1);
    EXPECT_NEAR(p.off_db, c.off_db, 0.1);
    EXPECT_EQ(p.run_on_ms, c.run_on_ms);
  }
}

TEST(TavoVox, SetAndGetInDecibels) {
  VoxTable table;
  table.configure(TavoConfig{});
  ASSERT_EQ(table.set(3, {-20.0f, -30.0f, 1500}), 0);
  // -20 dB is a tenth of 32767, 3276.7, cut to 3276. 1500 ms holds 37 whole blocks of 40 ms, which
  // read back as 1480.
  EXPECT_EQ(table.levels(3).on_level, 3276);
  EXPECT_EQ(table.levels(3).run_on_blocks, 37);
  const VoxTable::Params p = table.get(3);
  EXPECT_NEAR(p.on_db, -20.0, 0.01);
  EXPECT_NEAR(p.off_db, -30.0, 0.01);
  EXPECT_EQ(p.run_on_ms, 1480);

  // Above 0 dB is full scale; minus infinity is 0; NaN changes nothing.
  const float inf = std::numeric_limits<float>::infinity();
  ASSERT_EQ(table.set(3, {6.0f, -inf, 100}), 0);
  EXPECT_EQ(table.levels(3).on_level, 32767);
  EXPECT_EQ(table.levels(3).off_level, 0);
  EXPECT_EQ(table.get(3).off_db, -100.0f);
  EXPECT_EQ(table.set(3, {std::nanf(""), -30.0f, 100}), -2);
  // The on level here is valid and would be stored as about 1036, so the unchanged 32767 below
  // shows that a refused call stores no part of its input.
  EXPECT_EQ(table.set(3, {-30.0f, std::nanf(""), 100}), -2);
  EXPECT_EQ(table.levels(3).on_level, 32767);
  ASSERT_EQ(table.set(3, {inf, -30.0f, 65535}), 0);
  EXPECT_EQ(table.levels(3).on_level, 32767);
  EXPECT_EQ(table.levels(3).run_on_blocks, 1638);
}

TEST(TavoVox, DetectorTurnsOnAndOffAfterTheRunOn) {
  VoxTable table;
  table.configure(TavoConfig{});
  ASSERT_EQ(table.set(0, {-20.0f, -30.0f, 120}), 0);  // 3 blocks of run-on
  const std::vector<std::int16_t> loud(320, 30000);
  const std::vector<std::int16_t> quiet(320, 100);
  // Quiet on a channel that is not on reports nothing, since there is no voice to end.
  EXPECT_EQ(table.detect(0, quiet), VoxDetector::kNone);
  EXPECT_EQ(table.detect(0, loud), VoxDetector::kOn);
  EXPECT_EQ(table.detect(0, quiet), VoxDetector::kNone);
  EXPECT_EQ(table.detect(0, quiet), VoxDetector::kNone);
  // Voice again restarts the run-on.
  EXPECT_EQ(table.detect(0, loud), VoxDetector::kNone);
  // The two quiet blocks before the voice no longer count, so off comes with the third quiet block
  // from here.
  EXPECT_EQ(table.detect(0, quiet), VoxDetector::kNone);
  EXPECT_EQ(table.detect(0, quiet), VoxDetector::kNone);
  EXPECT_EQ(table.detect(0, quiet), VoxDetector::kOff);
  // Other channels keep their own state.
  EXPECT_EQ(table.detect(1, quiet), VoxDetector::kNone);
}

}  // namespace
}  // namespace kelvane::tavolink
