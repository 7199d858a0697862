#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <soci/soci.h>

#include "core/db/call_log_db.h"
#include "core/db/call_log_rows.h"
#include "core/recorder/recorder.h"
#include "core/state/core_state.h"
#include "engine_fixture.h"
#include "fake_device.h"
#include "fake_live_control.h"
#include "fake_message_link.h"
#include "fake_sound_player.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "temp_home.h"

namespace kelvane::core::testing {

// A recorder on fake libraries in a temporary home folder (with the given
// resources copied in first), a manual clock and free disk space from a
// table (plenty unless told otherwise). The fake device has one box of four
// channels until a test changes it before StartDevices. Call records go to
// the home folder's real CallLog.dat.
class RecorderRig {
 public:
  static constexpr std::uint64_t kMB = 1048576;

  explicit RecorderRig(const std::filesystem::path& resources = {})
      : clock(1000, LocalTime(2024, 5, 6, 7, 8, 9)), secrets(home.path() / "secret.key") {
    if (!resources.empty())
      std::filesystem::copy(resources, home.path(), std::filesystem::copy_options::recursive);
    state = std::make_unique<CoreState>(home.path(), secrets, clock);
    state->InitGlobals();
    DeviceLibraries libraries{std::make_unique<FakeDevice>(), std::make_unique<FakeMessageLink>(),
                              std::make_unique<FakeLiveControl>(),
                              std::make_unique<FakeSoundPlayer>()};
    device = static_cast<FakeDevice*>(libraries.device.get());
    link = static_cast<FakeMessageLink*>(libraries.message_server.get());
    live = static_cast<FakeLiveControl*>(libraries.live.get());
    sound = static_cast<FakeSoundPlayer*>(libraries.sound.get());
    device->channels = 4;
    device->board_names = {"127.0.0.1"};
    device->board_channels = {4};
    recorder =
        std::make_unique<Recorder>(*state, secrets, std::move(libraries), clock,
                                   [this](const std::filesystem::path& p) { return Space(p); });
  }

  std::optional<platform::DiskSpace> Space(const std::filesystem::path& p) const {
    for (const auto& [folder, mb] : free_mb) {
      if (p.string().starts_with(folder)) {
        if (!mb) return std::nullopt;
        return platform::DiskSpace{100000 * kMB, *mb * kMB};
      }
    }
    return platform::DiskSpace{100000 * kMB, 50000 * kMB};
  }

  // Every row of CallLog.dat.
  std::vector<ACallLogInfo> CallRecords() {
    std::vector<ACallLogInfo> records;
    CallLogDb& db = recorder->CallLog();
    std::lock_guard lock(db.CallLogDbLock);
    if (db.ConnectCallLogDB() != 0) return records;
    soci::rowset<soci::row> rows = db.Connection().prepare << "select * from CallLogTable";
    for (const soci::row& row : rows)
      records.push_back(CallLogFromRow(row));
    return records;
  }

  TempHome home;
  platform::ManualClock clock;
  platform::SecretBox secrets;
  std::unique_ptr<CoreState> state;
  FakeDevice* device = nullptr;
  FakeMessageLink* link = nullptr;
  FakeLiveControl* live = nullptr;
  FakeSoundPlayer* sound = nullptr;
  std::map<std::string, std::optional<std::uint64_t>> free_mb;  // folder prefix -> MB
  std::unique_ptr<Recorder> recorder;
};

}  // namespace kelvane::core::testing
