/*
 * Drives the engine and the device library against a simulated box, all from the test's own
 * thread. StartUp has to run first, because it creates the engine that the polling methods call.
 * Tests then advance the engine with PollUntil and compare its results through the call rows, wave
 * files and logs, which are read back from disk.
 */
#include "call_road_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include <soci/soci.h>

#include "core/config/home_folder.h"
#include "core/db/sqlite_file.h"
#include "core/engine/device_startup.h"
#include "one_box_tavo_ini.h"

namespace kelvane::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// tick() and now() add the same offset, so skip(8s) moves both by 8000 ms. The timeouts in
// PollUntil use steady_clock and do not move.
platform::Tick SkippingClock::tick() const {
  return platform::tick_now() + static_cast<platform::Tick>(skipped_ms_.load());
}

std::chrono::system_clock::time_point SkippingClock::now() const {
  return std::chrono::system_clock::now() + std::chrono::milliseconds(skipped_ms_.load());
}

// The first lambda reads DBInfo at each call instead of copying it here, where StartUp has not
// loaded the settings yet. The second swaps its arguments into the order LogMessage takes.
CallRoadTest::CallRoadTest()
    : secrets_(home_.path() / "secret.key"),
      state_(home_.path(), secrets_, clock_),
      db_(
          home_.path(), [this] { return state_.SystemSettings.get()->DBInfo; }, secrets_,
          [this](int level, std::string_view text) { state_.logs.LogMessage(text, level); }),
      store_(db_),
      ctx_{state_, device_, store_, clock_} {}

// Members die in reverse order of declaration, which would destroy board_changes_ before the
// engine that reports into it, and the simulator before the device. Ending both here keeps what
// they use alive.
CallRoadTest::~CallRoadTest() {
  engine_.reset();
  device_.release();
  device_.release_message_server();
}

// The box starts first because tavo.ini needs its endpoint, and all settings files must exist
// before LoadSettings. Channel 2 is configured in section [Line3], as sections count from 1.
void CallRoadTest::StartUp(const RoadSetup& setup) {
  boxsim::BoxConfig config;
  config.channel_types.assign(8, core::kChanTypeRecording);
  ASSERT_FALSE(sim_.add_box(config));
  ASSERT_FALSE(sim_.start());
  const platform::Endpoint at = box().control_endpoint();
  home_.Write("tavo.ini", core::testing::OneBoxTavoIni(at, 8, 5000));
  // The extra text follows the SessionIDInfo section, so it must open with a section header of its
  // own.
  home_.Write("System/system.ini", "[SessionIDInfo]\nSystemID=E2E\n" + setup.system_ini);
  // Automatic gain would change the samples that the test compares.
  home_.Write("System/linepro.ini", "[Line" + std::to_string(kChannel + 1) +
                                        "]\nMinRecfileLen=00:00:03\nAGCEnable=0\n" + setup.line);

  ASSERT_FALSE(state_.InitGlobals());
  state_.LoadSettings();
  state_.logs.SetOnCoreLogLine([this](const std::string& line) { log_lines_.push_back(line); });
  core::InitDevices(ctx_, core::LoadDeviceProperties);
  ASSERT_EQ(state_.ChannelTable.ChannelCount.load(), 8);
  engine_ = std::make_unique<core::Engine>(ctx_, link_);
  // Set before the first poll, so that the box's first login is recorded too.
  engine_->OnBoardConnectionChanged = [this](int board, bool connected) {
    board_changes_.emplace_back(board, connected);
  };
  ASSERT_TRUE(PollUntil([this] { return Ch().BoardConnected; }, 10s));
}

bool CallRoadTest::PollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto next = std::chrono::steady_clock::now();
  const auto deadline = next + timeout;
  for (;;) {
    // Taken before the poll and from the engine's clock, so a test can compare it with times the
    // engine stores.
    tick_started_ = clock_.now();
    engine_->EnginePoll();
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    // Checked after done(), so at least one tick runs even with a zero timeout, and a success on a
    // late tick still counts.
    if (now >= deadline) return false;
    // The main window's timer: one tick per 50 ms, none made up after a slow one.
    next = std::max(next + kTick, now);
    std::this_thread::sleep_until(next);
  }
}

void CallRoadTest::PollFor(std::chrono::milliseconds span) {
  PollUntil([] { return false; }, span);
}

std::vector<CallRow> CallRoadTest::Rows() {
  std::vector<CallRow> rows;
  // A file that cannot be opened gives no rows, so a test waiting for a row simply polls on.
  auto db = core::OpenSqliteFile(db_.CallLogDbPath());
  if (!db) return rows;
  soci::rowset<soci::row> found =
      db->prepare << "select Chan, CallType, Rings, RingSecs, StartDate, StartTime, DuringTime, "
                     "CallerID, DTMF, WaveFilePath, SeqID, CNote from CallLogTable order by ID";
  for (const soci::row& r : found) {
    CallRow row;
    // The index follows the select list, so both must change together; the second argument
    // replaces a NULL.
    row.Chan = r.get<int>(0, 0);
    row.CallType = r.get<int>(1, 0);
    row.Rings = r.get<int>(2, 0);
    row.RingSecs = r.get<int>(3, 0);
    row.StartDate = r.get<std::string>(4, "");
    row.StartTime = r.get<std::string>(5, "");
    row.DuringTime = r.get<std::string>(6, "");
    row.CallerID = r.get<std::string>(7, "");
    row.DTMF = r.get<std::string>(8, "");
    row.WaveFilePath = r.get<std::string>(9, "");
    row.SeqID = r.get<std::string>(10, "");
    row.CNote = r.get<std::string>(11, "");
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::string> CallRoadTest::WaveFiles() {
  std::vector<std::string> files;
  const fs::path data = home_.path() / core::kDataFolder;
  std::error_code ec;
  // With an error code, a missing Data folder ends the loop and gives an empty list instead of
  // throwing.
  for (auto it = fs::recursive_directory_iterator(data, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), data).generic_string());
  }
  // Directory order is unspecified; sorting lets tests compare whole lists.
  std::sort(files.begin(), files.end());
  return files;
}

std::string CallRoadTest::SystemLog() {
  std::string text;
  std::error_code ec;
  // Files are joined in no fixed order, so search the result for a text and do not rely on its
  // sequence.
  for (const auto& entry : fs::directory_iterator(home_.path() / core::kLogsFolder, ec))
    text += home_.Read(fs::relative(entry.path(), home_.path()));
  return text;
}

std::string CallRoadTest::RecordLog(std::string_view date) {
  return home_.Read(fs::relative(state_.logs.RecordLogPath(date), home_.path()));
}

}  // namespace kelvane::e2e
