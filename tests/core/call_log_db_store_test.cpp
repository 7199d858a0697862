/*
 * Runs the recording core's cleaning, note, compaction, stop and start-up routines on a real
 * database. One parameterized fixture builds state, database, store and context over a backend
 * picked by name, so its tests run once on SQLite and once on MariaDB; a second fixture uses an
 * embedded file that may not exist yet. Tests seed rows or files, call a routine with the context,
 * then check rows, wave files and text logs. Each object is built from the ones before it, so that
 * order of construction matters.
 */
#include "core/db/call_log_db_store.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <soci/soci.h>

#include "core/db/call_log_db.h"
#include "core/engine/call_record_finish.h"
#include "core/engine/device_startup.h"
#include "core/engine/engine_context.h"
#include "core/engine/housekeeping.h"
#include "core/engine/recording_start.h"
#include "core/state/core_state.h"
#include "engine_fixture.h"
#include "fake_device.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "temp_home.h"
#include "test_backends.h"

namespace kelvane::core {
namespace {

namespace fs = std::filesystem;
using testing::LocalTime;

// The recording core's routines on a real call-record store: the embedded
// file or the MariaDB test server.
class CallLogDbStoreTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    backend_ = test::MakeBackend(GetParam());
    // A fatal failure in SetUp keeps the test body from running, so no test dereferences a null
    // backend.
    ASSERT_TRUE(backend_);
    settings_ = backend_->Settings();
    home_ = backend_->home();
    secrets_ = std::make_unique<platform::SecretBox>(home_ / "secret.key");
    state_ = std::make_unique<CoreState>(home_, *secrets_, clock_);
    ASSERT_FALSE(state_->InitGlobals());
    // Both callbacks capture the fixture, so a later change to settings_ is seen and each logged
    // text lands in db_log_, where a test can count it.
    db_ = std::make_unique<CallLogDb>(
        home_, [this] { return settings_; }, *secrets_,
        [this](int, std::string_view text) { db_log_.emplace_back(text); });
    store_ = std::make_unique<CallLogDbStore>(*db_);
    ctx_ = std::make_unique<EngineContext>(
        EngineContext{*state_, device_, *store_, clock_, platform::disk_space});
  }

  // The returned ID is counted, not read back: a fresh table numbers its rows from 1, so the
  // result is right only while each row comes through here.
  int Add(const std::string& date, const std::string& file, int type = 0) {
    ACallLogInfo r;
    r.StartDate = date;
    r.StartTime = "10:00:00";
    r.WaveFilePath = file;
    r.CallType = type;
    r.SeqID = "S-" + date;
    EXPECT_EQ(store_->Insert(r), 0);
    return ++inserted_;
  }
  std::string At(const std::string& relative) { return (home_ / relative).string(); }
  void Write(const std::string& relative) {
    fs::create_directories((home_ / relative).parent_path());
    std::ofstream(home_ / relative) << "x";
  }

  platform::ManualClock clock_{0, LocalTime(2024, 5, 6, 7, 8, 9)};
  // Held by pointer because they can be built only once GetParam has picked a backend. Members are
  // destroyed in reverse order, so the context goes before the store and the store before the
  // database.
  std::unique_ptr<test::Backend> backend_;
  DbSettings settings_;
  fs::path home_;
  std::unique_ptr<platform::SecretBox> secrets_;
  std::unique_ptr<CoreState> state_;
  testing::FakeDevice device_;
  std::unique_ptr<CallLogDb> db_;
  std::unique_ptr<CallLogDbStore> store_;
  std::unique_ptr<EngineContext> ctx_;
  std::vector<std::string> db_log_;
  int inserted_ = 0;
};

TEST_P(CallLogDbStoreTest, DiskFullCleaningSkipsLockedRecords) {
  // Older than all the records added below, so without the lock these would be the first to go.
  for (int day = 1; day <= 5; ++day) {
    const int id = Add("2024-01-0" + std::to_string(day), "");
    ASSERT_EQ(db_->SetCallLogFlags(false, id, false, 1), 0);  // locked
  }
  Add("2024-02-01", "20240201/1_a.wav");
  // No file is written for this path: the record counts toward the limit of 3 but not toward the
  // files removed.
  Add("2024-02-02", "2_20240202_100000", 2);
  Add("2024-02-03", "20240203/1_b.WAV");
  Add("2024-03-01", "20240301/1_c.wav");
  for (const char* f : {"Data/20240201/1_a.wav", "Data/20240203/1_b.WAV", "Data/20240301/1_c.wav"})
    Write(f);

  int records = 0;
  // The oldest unlocked rows, 02-01 to 02-03, go: two files and three records, and 9 - 3 leaves 6
  // rows.
  EXPECT_EQ(DeleteOldestRecords(*ctx_, 3, records), 2);
  EXPECT_EQ(records, 3);
  EXPECT_FALSE(fs::exists(At("Data/20240201/1_a.wav")));
  EXPECT_FALSE(fs::exists(At("Data/20240203/1_b.WAV")));
  EXPECT_TRUE(fs::exists(At("Data/20240301/1_c.wav")));
  EXPECT_EQ(db_->CountCallLogs(true, true), 6);
}

TEST_P(CallLogDbStoreTest, HistoryNotesAndCompaction) {
  Add("2023-11-06", "");
  Add("2023-11-07", "keep");
  // The bound is exclusive: the record of 2023-11-07 itself stays.
  EXPECT_EQ(DeleteRecordsBefore(*ctx_, "2023-11-07"), 0);
  EXPECT_EQ(db_->CountCallLogs(true, true), 1);

  EXPECT_EQ(ApplyDeviceCallNote(*ctx_, -1, "S-2023-11-07", "x"), -1);
  state_->ChannelTable.ChannelCount = 1;
  EXPECT_EQ(ApplyDeviceCallNote(*ctx_, 0, "S-2023-11-07", "called back"), 0);

  CompactCallLogDaily(*ctx_);
  EXPECT_EQ(db_->CountCallLogs(true, true), 1);
  // Compaction must not renumber: the surviving row keeps ID 2 although it is now the only one.
  const auto rows = store_->OldestUnlocked(5);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->at(0).ID, 2);
  EXPECT_EQ(rows->at(0).WaveFilePath, "keep");
}

// The records of a stop go in as one batch; the database refuses line 3's,
// so the batch fails and the records go in one by one: every other call is
// stored, line 3's is reported as a failed single insert is, and its file stays.
TEST_P(CallLogDbStoreTest, StopAllRecordingsFilesEveryCallOneRefusedRecordAside) {
  device_.channels = 4;
  device_.board_names = {"127.0.0.1"};
  device_.board_channels = {4};
  InitDevices(*ctx_, {});
  state_->SystemSettings.update([](Settings& s) { s.RecLog.Enable = true; });
  Add("2024-01-01", "");  // creates the file store's table
  auto direct = backend_->Direct();
  // Either way the name RefuseLine3 ends up in the database's error text, which the log check
  // below looks for.
  if (GetParam() == "SQLite") {
    *direct << "create trigger RefuseLine3 before insert on CallLogTable when new.Chan = 3 "
               "begin select raise(abort, 'RefuseLine3'); end";
  } else {
    *direct << "alter table CallLogTable add constraint RefuseLine3 check (Chan <> 3)";
  }
  for (int c = 0; c < 4; ++c)
    ASSERT_EQ(StartRecording(*ctx_, c), StartResult::kStarted);
  const AChanInfo refused = *state_->CopyChannel(2);
  clock_.advance(10000);
  db_log_.clear();

  StopAllRecordings(*ctx_);

  std::vector<int> chans;
  // Chan > 0 leaves out the seed row, for which Add sets no Chan.
  soci::rowset<int> rows = direct->prepare << "select Chan from CallLogTable where Chan > 0 "
                                              "order by ID";
  for (int chan : rows)
    chans.push_back(chan);
  EXPECT_EQ(chans, (std::vector<int>{1, 2, 4}));
  // Only the failed single insert is reported; the failed batch adds no message of its own.
  ASSERT_EQ(db_log_.size(), 1u);
  EXPECT_TRUE(db_log_[0].starts_with("Insert calllog to database fail(")) << db_log_[0];
  EXPECT_NE(db_log_[0].find("RefuseLine3"), std::string::npos) << db_log_[0];
  EXPECT_TRUE(db_log_[0].ends_with("): " + refused.WaveRelPath)) << db_log_[0];
  EXPECT_TRUE(fs::exists(refused.WaveFullPath));
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(state_->CopyChannel(c)->RecState, rec_state::kFree);
  int log_lines = 0;
  for (const auto& entry : fs::directory_iterator(home_ / "RecLogs")) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);)
      log_lines += line.find(",2024-05-06,") != std::string::npos;
  }
  // Four lines, so the refused call is still in the text log although the database has no row for
  // it.
  EXPECT_EQ(log_lines, 4);
}

INSTANTIATE_TEST_SUITE_P(Stores, CallLogDbStoreTest, ::testing::Values("SQLite", "MariaDB"),
                         [](const auto& info) { return info.param; });

// The embedded file of a plain home folder.
class CallLogFileStoreTest : public testing::EngineTest {
 protected:
  CallLogFileStoreTest()
      : db_(home_.path(), [] { return DbSettings{}; }, secrets_, {}), file_store_(db_) {}
  CallLogDb db_;
  CallLogDbStore file_store_;
  EngineContext file_ctx_{state_, device_, file_store_, clock_};
};

TEST_F(CallLogFileStoreTest, AMissingDatabaseDeletesNothing) {
  home_.Write("Data/20240101/1_a.wav", "x");
  // Starts at 7 to show that the routine resets it to 0 even when there is nothing to read.
  int records = 7;
  EXPECT_EQ(DeleteOldestRecords(file_ctx_, 5, records), 0);
  EXPECT_EQ(records, 0);
  // Here 1 reports the failure, where 0 meant success in the history test.
  EXPECT_EQ(DeleteRecordsBefore(file_ctx_, "2030-01-01"), 1);
  EXPECT_TRUE(fs::exists(home_.path() / "Data/20240101/1_a.wav"));
}

TEST_F(CallLogFileStoreTest, StartUpReadsTheLineAndBoxProperties) {
  device_.channels = 2;
  device_.board_channels = {2};
  // Sections count from 1 and indexes from 0: [Line2] sets channel 1 and [Board1] sets board 0.
  home_.Write("System/linepro.ini", "[Line2]\nLineName=Desk\nRecordStartMode=2\n");
  home_.Write("System/devpro.ini", "[Board1]\n24hoursEnable=0\n");
  InitDevices(file_ctx_, LoadDeviceProperties);
  const AChanInfo ch = Ch(1);
  EXPECT_EQ(ch.DisplayName, "Desk");
  EXPECT_EQ(ch.StartMode, start_mode::kVoice);
  EXPECT_FALSE(state_.CopyBoard(0)->BoardPro.AllDayEnable);
}

}  // namespace
}  // namespace kelvane::core
