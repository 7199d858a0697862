/*
 * Builds the engine's surroundings without hardware: temporary folder, hand-driven clock, scripted
 * device and in-memory call store, tied together by one EngineContext. A test adjusts device_,
 * free_mb_ or the settings first, calls StartDevices if it needs channels, then drives the engine
 * through ctx_ and moves time itself.
 */
#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/home_folder.h"
#include "core/engine/device_startup.h"
#include "core/engine/engine_context.h"
#include "core/state/core_state.h"
#include "fake_device.h"
#include "memory_call_log_store.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "temp_home.h"

namespace kelvane::core::testing {

// Converts from calendar values, hence year - 1900 and month - 1. With tm_isdst at -1, mktime
// works out daylight saving for the date; milliseconds are added afterwards because std::tm has no
// field for them.
inline DateTime LocalTime(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(ms);
}

// A home folder, the core's state, a fake device with one box of four
// channels (all started through InitDevices), calls kept in memory, and a
// disk-space probe that reports plenty unless told otherwise.
class EngineTest : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kMB = 1048576;

  EngineTest()
      : clock_(1000, LocalTime(2024, 5, 6, 7, 8, 9)),
        secrets_(home_.path() / "secret.key"),
        state_(home_.path(), secrets_, clock_),
        ctx_{state_, device_, store_, clock_,
             [this](const std::filesystem::path& p) { return Space(p); }} {
    state_.InitGlobals();
    device_.channels = 4;
    device_.board_names = {"127.0.0.1"};
    device_.board_channels = {4};
  }

  void StartDevices() {
    InitDevices(ctx_, {});
    ASSERT_EQ(state_.ChannelTable.ChannelCount.load(), 4);
  }

  // The first matching prefix in map order decides, so "/a" wins over "/a/b". An entry without a
  // value stands for a folder whose space cannot be read.
  std::optional<platform::DiskSpace> Space(const std::filesystem::path& p) {
    for (const auto& [folder, mb] : free_mb_) {
      if (p.string().starts_with(folder)) {
        if (!mb) return std::nullopt;
        return platform::DiskSpace{100000 * kMB, *mb * kMB};
      }
    }
    return platform::DiskSpace{100000 * kMB, 50000 * kMB};
  }

  template <class F>
  void Settings(F&& change) {
    state_.SystemSettings.update(std::forward<F>(change));
  }
  template <class F>
  void Channel(int c, F&& change) {
    ASSERT_TRUE(state_.UpdateChannel(c, std::forward<F>(change)));
  }
  // Returns a snapshot; ask again after the engine has run.
  AChanInfo Ch(int c) { return *state_.CopyChannel(c); }

  void SetNow(DateTime t) { clock_.set_now(t); }
  void Advance(std::chrono::milliseconds ms) {
    clock_.advance(static_cast<std::uint32_t>(ms.count()));
  }

  // Everything written to the system logs so far.
  std::string SystemLog() {
    std::string text;
    std::error_code ec;
    // With the error code, a missing log folder gives an empty range and so an empty text instead
    // of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(home_.path() / kLogsFolder, ec))
      text += home_.Read(std::filesystem::relative(entry.path(), home_.path()));
    return text;
  }

  // The order of these members matters: secrets_ and state_ are built from those above them, and
  // ctx_ refers to most of them, so it comes last.
  TempHome home_;
  platform::ManualClock clock_;
  platform::SecretBox secrets_;
  CoreState state_;
  FakeDevice device_;
  MemoryCallLogStore store_;
  std::map<std::string, std::optional<std::uint64_t>> free_mb_;  // folder prefix -> MB
  EngineContext ctx_;
};

}  // namespace kelvane::core::testing
