#include "core/call_log_db_store.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/call_record_finish.h"
#include "core/core_state.h"
#include "core/device_startup.h"
#include "core/engine_context.h"
#include "core/housekeeping.h"
#include "coredb/call_log_db.h"
#include "engine_fixture.h"
#include "fake_device.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "temp_home.h"

namespace kelvane::core {
namespace {

namespace fs = std::filesystem;
using testing::LocalTime;

// The recording core's routines on a real call-record file.
class CallLogDbStoreTest : public ::testing::Test {
 protected:
  CallLogDbStoreTest()
      : clock_(0, LocalTime(2024, 5, 6, 7, 8, 9)),
        secrets_(home_.path() / "secret.key"),
        state_(home_.path(), secrets_, clock_),
        db_(home_.path(), [] { return DbSettings{}; }, secrets_, {}),
        store_(db_),
        ctx_{state_, device_, store_, clock_} {
    state_.InitGlobals();
  }

  int Add(const std::string& date, const std::string& file, int type = 0) {
    ACallLogInfo r;
    r.StartDate = date;
    r.StartTime = "10:00:00";
    r.WaveFilePath = file;
    r.CallType = type;
    r.SeqID = "S-" + date;
    EXPECT_EQ(store_.Insert(r), 0);
    return ++inserted_;
  }
  std::string At(const std::string& relative) { return (home_.path() / relative).string(); }

  testing::TempHome home_;
  platform::ManualClock clock_;
  platform::SecretBox secrets_;
  CoreState state_;
  testing::FakeDevice device_;
  CallLogDb db_;
  CallLogDbStore store_;
  EngineContext ctx_;
  int inserted_ = 0;
};

TEST_F(CallLogDbStoreTest, DiskFullCleaningSkipsLockedRecords) {
  for (int day = 1; day <= 5; ++day) {
    const int id = Add("2024-01-0" + std::to_string(day), "");
    ASSERT_EQ(db_.SetCallLogFlags(false, id, false, 1), 0);  // locked
  }
  Add("2024-02-01", "20240201/1_a.wav");
  Add("2024-02-02", "2_20240202_100000", 2);
  Add("2024-02-03", "20240203/1_b.WAV");
  Add("2024-03-01", "20240301/1_c.wav");
  for (const char* f : {"Data/20240201/1_a.wav", "Data/20240203/1_b.WAV", "Data/20240301/1_c.wav"})
    home_.Write(f, "x");

  int records = 0;
  EXPECT_EQ(DeleteOldestRecords(ctx_, 3, records), 2);
  EXPECT_EQ(records, 3);
  EXPECT_FALSE(fs::exists(At("Data/20240201/1_a.wav")));
  EXPECT_FALSE(fs::exists(At("Data/20240203/1_b.WAV")));
  EXPECT_TRUE(fs::exists(At("Data/20240301/1_c.wav")));
  EXPECT_EQ(db_.CountCallLogs(true, true), 6);
}

TEST_F(CallLogDbStoreTest, HistoryNotesAndCompaction) {
  Add("2023-11-06", "");
  Add("2023-11-07", "");
  EXPECT_EQ(DeleteRecordsBefore(ctx_, "2023-11-07"), 0);
  EXPECT_EQ(db_.CountCallLogs(true, true), 1);

  EXPECT_EQ(ApplyDeviceCallNote(ctx_, -1, "S-2023-11-07", "x"), -1);
  state_.ChannelTable.ChannelCount = 1;
  EXPECT_EQ(ApplyDeviceCallNote(ctx_, 0, "S-2023-11-07", "called back"), 0);

  CompactCallLogDaily(ctx_);
  EXPECT_EQ(db_.CountCallLogs(true, true), 1);
  const auto rows = store_.OldestUnlocked(5);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->at(0).ID, 2);
}

TEST_F(CallLogDbStoreTest, AMissingDatabaseDeletesNothing) {
  home_.Write("Data/20240101/1_a.wav", "x");
  int records = 7;
  EXPECT_EQ(DeleteOldestRecords(ctx_, 5, records), 0);
  EXPECT_EQ(records, 0);
  EXPECT_EQ(DeleteRecordsBefore(ctx_, "2030-01-01"), 1);
  EXPECT_TRUE(fs::exists(At("Data/20240101/1_a.wav")));
}

TEST_F(CallLogDbStoreTest, StartUpReadsTheLineAndBoxProperties) {
  device_.channels = 2;
  device_.board_names = {"127.0.0.1"};
  device_.board_channels = {2};
  home_.Write("System/linepro.ini", "[Line2]\nLineName=Desk\nRecordStartMode=2\n");
  home_.Write("System/devpro.ini", "[Board1]\n24hoursEnable=0\n");
  InitDevices(ctx_, LoadDeviceProperties);
  const AChanInfo ch = *state_.CopyChannel(1);
  EXPECT_EQ(ch.DisplayName, "Desk");
  EXPECT_EQ(ch.StartMode, 2);
  EXPECT_FALSE(state_.CopyBoard(0)->BoardPro.AllDayEnable);
}

}  // namespace
}  // namespace kelvane::core
