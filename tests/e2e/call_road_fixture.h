#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "boxsim/simulator.h"
#include "core/db/call_log_db.h"
#include "core/db/call_log_db_store.h"
#include "core/devices/mendro_link.h"
#include "core/devices/tavolink_device.h"
#include "core/engine/engine.h"
#include "core/engine/engine_context.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "temp_home.h"

namespace kelvane::e2e {

// The real clocks, which a test may move forward to skip a quiet wait.
class SkippingClock final : public platform::Clock {
 public:
  platform::Tick tick() const override;
  std::chrono::system_clock::time_point now() const override;
  void skip(std::chrono::milliseconds ms) { skipped_ms_ += ms.count(); }

 private:
  std::atomic<long long> skipped_ms_{0};
};

// One row of CallLogTable.
struct CallRow {
  int Chan = 0;
  int CallType = core::call_type::kIncoming;
  int Rings = 0;
  int RingSecs = 0;
  std::string StartDate, StartTime, DuringTime, CallerID, DTMF, WaveFilePath, SeqID, CNote;
};

// What a test sets before start-up.
struct RoadSetup {
  // Extra lines of the channel's section in linepro.ini.
  std::string line;
  // Extra sections of system.ini.
  std::string system_ini;
};

// The program's home folder with its settings, the core's state, the device
// library against one simulated box of 8 recording channels on a loopback
// address of its own, the SQLite call-record file and the engine, polled
// every 50 ms like the main window's timer does.
class CallRoadTest : public ::testing::Test {
 protected:
  static constexpr int kChannel = 2;  // channel number 3
  static constexpr auto kTick = std::chrono::milliseconds(50);

  CallRoadTest();
  ~CallRoadTest() override;

  // Writes the settings, starts the box, the library and the engine, and
  // waits until the box is logged in.
  void StartUp(const RoadSetup& setup);

  // Runs the engine's ticks until `done` holds after one; false after `timeout`.
  bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // A number of ticks.
  void PollFor(std::chrono::milliseconds span);

  boxsim::Box& box() { return sim_.box(0); }
  core::AChanInfo Ch(int c = kChannel) { return *state_.CopyChannel(c); }
  std::vector<CallRow> Rows();
  // Every file under Data, relative to it.
  std::vector<std::string> WaveFiles();
  std::string SystemLog();
  std::string RecordLog(std::string_view date);

  core::testing::TempHome home_;
  SkippingClock clock_;
  platform::SecretBox secrets_;
  core::CoreState state_;
  core::TavolinkDevice device_;
  core::CallLogDb db_;
  core::CallLogDbStore store_;
  core::EngineContext ctx_;
  core::MendroLink link_;
  boxsim::Simulator sim_;
  std::unique_ptr<core::Engine> engine_;

  // When the last tick began, by the engine's clock.
  std::chrono::system_clock::time_point tick_started_{};
  // What the engine told the main window, in order.
  std::vector<std::pair<int, bool>> board_changes_;
  std::vector<std::string> log_lines_;
};

}  // namespace kelvane::e2e
