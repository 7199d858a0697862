/*
 * Plays one beep through an audio backend that writes to a folder instead of a sound device, then
 * judges the raw samples by number and by pitch. The output is polled while the beeper is still
 * alive, and the checks run after it is gone.
 */
#include "core/devices/tone_beeper.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/audio.h"
#include "temp_folder.h"

namespace kelvane::core {
namespace {

std::vector<std::int16_t> ReadSamples(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::int16_t> samples;
  std::int16_t s = 0;
  // A sample only half written fails the read and is left out; the next poll reads the file from
  // the start again.
  while (in.read(reinterpret_cast<char*>(&s), sizeof s))
    samples.push_back(s);
  return samples;
}

TEST(ToneBeeper, PlaysFiftyMillisecondsAt1200Hz) {
  const test_support::TempFolder folder("kelvane-beep");
  const std::filesystem::path& dir = folder.path();
  constexpr std::size_t kSamples = ToneBeeper::kSampleRate * ToneBeeper::kDurationMs / 1000;
  std::vector<std::int16_t> samples;
  {
    ToneBeeper beeper(platform::make_audio_backend("file:" + dir.string()));
    beeper.Beep();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (samples.size() < kSamples && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      samples = ReadSamples(dir / "out-0.raw");
    }
  }
  ASSERT_EQ(samples.size(), kSamples);
  // Counts neighbouring samples of opposite sign, with zero taken as positive.
  int crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i)
    crossings += (samples[i - 1] < 0) != (samples[i] < 0);
  // 1200 Hz for 50 ms: 60 periods, two sign changes each.
  EXPECT_NEAR(crossings, 120, 3);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kelvane::core
