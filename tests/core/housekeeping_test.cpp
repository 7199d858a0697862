/*
 * Checks the upkeep of recordings and of the call log: choosing a folder with room, measuring free
 * space, deleting old records and their files, and compacting the database. The tests set disk
 * space, clock and record store through the engine fixture, call one housekeeping function on the
 * shared context, then look at the rows, the files and the system log. Several functions remember
 * the day they last ran, so the order of calls and clock changes within a test matters.
 */
#include "core/engine/housekeeping.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/config/time_texts.h"
#include "engine_fixture.h"
#include "platform/ini_file.h"

namespace kelvane::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LocalTime;

// Adds short ways to name paths under the test home, to insert call records and to set the minimum
// disk space.
class HousekeepingTest : public testing::EngineTest {
 protected:
  std::string At(const std::string& relative) { return (home_.path() / relative).string(); }
  // All rows share one start time, so the date alone tells which record is older.
  void AddRecord(std::string date, std::string file, int type = 0, int locked = 0) {
    ACallLogInfo r;
    r.StartDate = std::move(date);
    r.StartTime = "10:00:00";
    r.WaveFilePath = std::move(file);
    r.CallType = type;
    r.VIFlag = locked;
    store_.Insert(r);
  }
  void MinDiskSpace(int mb) {
    Settings([mb](kelvane::core::Settings& s) { s.LackSpaceInfo.MinDiskSpace = mb; });
  }
};

TEST_F(HousekeepingTest, RecordingFolderChoiceAtExactlyTheMinimumSpace) {
  MinDiskSpace(50);
  free_mb_[At("Data")] = 50;
  // The default folder must have more than the minimum, so 50 of 50 is refused and 51 accepted.
  EXPECT_EQ(SelectRecordDir(ctx_), "");  // the default folder needs more
  free_mb_[At("Data")] = 51;
  EXPECT_EQ(SelectRecordDir(ctx_), At("Data"));

  state_.RecordDirs = {At("full"), At("unknown"), At("edge"), At("roomy")};
  free_mb_[At("full")] = 49;
  // A folder whose space cannot be measured is passed over, like one that is too full.
  free_mb_[At("unknown")] = std::nullopt;
  free_mb_[At("edge")] = 50;
  EXPECT_EQ(SelectRecordDir(ctx_), At("edge"));  // a listed folder may use it
  free_mb_[At("edge")] = 10;
  // No figure is set for this folder; the fixture's answer for such a path counts as enough room.
  EXPECT_EQ(SelectRecordDir(ctx_), At("roomy"));
}

TEST_F(HousekeepingTest, FreeRecordSpaceIsUnknownWhenAFolderCannotBeMeasured) {
  MinDiskSpace(50);
  free_mb_[home_.path().string()] = 80;
  // Free space is what lies above the minimum: 80 - 50 = 30.
  EXPECT_EQ(GetFreeRecordSpaceMB(ctx_), 30);
  free_mb_.clear();
  state_.RecordDirs = {At("a"), At("b")};
  free_mb_[At("a")] = 20;
  free_mb_[At("b")] = 150;
  // Folder a is under the minimum and adds 0 rather than -30; b adds 150 - 50, so the sum is 100.
  EXPECT_EQ(GetFreeRecordSpaceMB(ctx_), 100);
  free_mb_[At("b")] = std::nullopt;
  EXPECT_EQ(GetFreeRecordSpaceMB(ctx_), std::nullopt);

  DiskCleaningGate gate;
  EXPECT_FALSE(gate.MayClean(std::nullopt));
  EXPECT_TRUE(gate.MayClean(10));
  // After a pass that deleted nothing at 10 MB, cleaning waits until free space falls below 10.
  // This keeps a disk filled by other data from causing endless useless passes.
  gate.PassDone(0, 10);  // nothing could be deleted
  EXPECT_FALSE(gate.MayClean(10));
  EXPECT_TRUE(gate.MayClean(9));
  // A pass that did delete something lifts the block, even at the same free space.
  gate.PassDone(3, 12);
  EXPECT_TRUE(gate.MayClean(12));
}

TEST_F(HousekeepingTest, DiskFullCleaningSkipsLockedRecordsAndDeletesFilesAfterTheirRows) {
  for (int i = 1; i <= 5; ++i)
    AddRecord("2024-01-0" + std::to_string(i), "", 0, 1);
  AddRecord("2024-02-01", "20240201/1_a.wav");
  AddRecord("2024-02-02", "2_20240202_100000", 2);  // missed: no file
  AddRecord("2024-02-03", "20240203/1_gone.wav");   // file missing
  AddRecord("2024-02-04", "20240204/1_kept.wav");   // row cannot be deleted
  AddRecord("2024-03-01", "20240301/1_later.wav");
  for (const char* f : {"20240201/1_a.wav", "20240204/1_kept.wav", "20240301/1_later.wav"})
    home_.Write(std::string("Data/") + f, "x");
  // Row 9 is the 2024-02-04 record: five locked rows come first, then the ones added above in
  // order.
  store_.undeletable.insert(9);

  int records = 0;
  // Locked rows do not use up the limit of 4, so rows 6 to 9 are tried. Three rows go and row 9
  // stays; only row 6 has a file to delete, hence 1 file and 3 records.
  EXPECT_EQ(DeleteOldestRecords(ctx_, 4, records), 1);
  EXPECT_EQ(records, 3);
  EXPECT_FALSE(fs::exists(At("Data/20240201/1_a.wav")));
  // The file goes only after its row is gone, so a row that stays keeps its recording.
  EXPECT_TRUE(fs::exists(At("Data/20240204/1_kept.wav")));
  EXPECT_TRUE(fs::exists(At("Data/20240301/1_later.wav")));
  EXPECT_EQ(store_.rows.size(), 7u);  // 5 locked, the undeletable one, the later one
  const std::string log = SystemLog();
  EXPECT_NE(log.find("找不到录音文件 '20240203/1_gone.wav'"), std::string::npos);
  // A missed call has no recording, so its absence is not logged.
  EXPECT_EQ(log.find("2_20240202_100000"), std::string::npos);

  store_.reachable = false;
  // With the store unreachable nothing is deleted, and records is set back to 0 from its earlier
  // 3.
  EXPECT_EQ(DeleteOldestRecords(ctx_, 4, records), 0);
  EXPECT_EQ(records, 0);
  EXPECT_EQ(DeleteOldestRecords(ctx_, 0, records), 0);
}

TEST_F(HousekeepingTest, DatedFoldersBelowTheCutoffAreEmptied) {
  struct Case {
    const char* folder;
    bool deleted;
  };
  // The cutoff day itself stays. A seven-character name and a year before 2000 stay too, while
  // 2000abcd goes, so the name is not required to be all digits.
  const Case cases[] = {
      {"20231106", true},  {"20231107", false}, {"20231108", false}, {"2023110", false},
      {"19991231", false}, {"2000abcd", true},  {"abc", false},
  };
  for (const Case& c : cases) {
    home_.Write(std::string("Data/") + c.folder + "/1.wav", "x");
    home_.Write(std::string("Data/") + c.folder + "/2.WAV", "x");
  }
  // A file that is not a wave file stays and keeps its folder, though the recording beside it is
  // deleted.
  home_.Write("Data/20200101/note.txt", "keep");
  home_.Write("Data/20200101/3.wav", "x");
  DeleteDatedWaveFolders(ctx_, At("Data") + "/", "20231107");
  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(At(std::string("Data/") + c.folder)), !c.deleted) << c.folder;
    EXPECT_EQ(fs::exists(At(std::string("Data/") + c.folder + "/1.wav")), !c.deleted) << c.folder;
  }
  EXPECT_TRUE(fs::exists(At("Data/20200101/note.txt")));
  EXPECT_FALSE(fs::exists(At("Data/20200101/3.wav")));
  // A root folder that does not exist is passed over quietly.
  DeleteDatedWaveFolders(ctx_, At("missing") + "/", "20231107");
  EXPECT_NE(SystemLog().find("已删除录音文件 " + At("Data/20231106/2.WAV")), std::string::npos);
}

TEST_F(HousekeepingTest, HistoryIsDeletedOnceADayFromItsStartTime) {
  Settings([this](kelvane::core::Settings& s) {
    s.AutoDelHisDataInfo.AutoDelEnable = true;
    s.AutoDelHisDataInfo.DelDaysAgo = 180;
    s.AutoDelHisDataInfo.StartTime = "01:00:00";
  });
  state_.FindDirs = {At("found")};
  AddRecord("2023-11-07", "");
  AddRecord("2023-11-06", "");
  home_.Write("Data/20231106/a.wav", "x");
  home_.Write("found/20231106/b.wav", "x");
  home_.Write("found/20231107/c.wav", "x");

  // One second before the start time nothing happens; at 01:00:00 the pass runs. 180 days before
  // 2024-05-05 is 2023-11-07, and only rows older than that day are deleted.
  SetNow(LocalTime(2024, 5, 5, 0, 59, 59));
  AutoDeleteHistory(ctx_, false);
  EXPECT_EQ(store_.rows.size(), 2u);
  SetNow(LocalTime(2024, 5, 5, 1, 0, 0));
  AutoDeleteHistory(ctx_, false);
  ASSERT_EQ(store_.rows.size(), 1u);
  EXPECT_EQ(store_.rows[0].StartDate, "2023-11-07");
  EXPECT_FALSE(fs::exists(At("Data/20231106")));
  EXPECT_FALSE(fs::exists(At("found/20231106")));
  EXPECT_TRUE(fs::exists(At("found/20231107/c.wav")));
  // The day of the pass is kept in the ini file.
  EXPECT_EQ(
      platform::IniFile(state_.SystemIniPath()).read_string("AutoDelHisDataInfo", "LastDelDate"),
      "2024-05-05");
  EXPECT_NE(SystemLog().find("从数据库里成功删除 2023-11-07 之前的录音历史记录!"),
            std::string::npos);

  AddRecord("2023-01-01", "");
  SetNow(LocalTime(2024, 5, 5, 23, 0, 0));
  AutoDeleteHistory(ctx_, true);
  EXPECT_EQ(store_.rows.size(), 2u);  // once a day, even at start
  // On the next day 00:10 is still before the start time, but the start flag lets the pass run,
  // now with 2023-11-08 as cutoff.
  SetNow(LocalTime(2024, 5, 6, 0, 10, 0));
  store_.reachable = false;
  AutoDeleteHistory(ctx_, true);  // at start the time of day does not matter
  EXPECT_NE(SystemLog().find("从数据库里删除 2023-11-08 之前的录音历史记录失败!"),
            std::string::npos);
}

TEST_F(HousekeepingTest, CallLogIsCompactedOncePerDay) {
  CompactCallLogDaily(ctx_);
  EXPECT_TRUE(store_.compacted.empty());  // no file yet, but the day is noted
  home_.Write("System/CallLog.dat", "db");
  // The file exists now, but this day was already used up by the first call.
  CompactCallLogDaily(ctx_);
  EXPECT_TRUE(store_.compacted.empty());
  Advance(24h);
  CompactCallLogDaily(ctx_);
  ASSERT_EQ(store_.compacted.size(), 1u);
  EXPECT_EQ(store_.compacted[0], home_.path() / "System" / "CallLog.dat");
}

}  // namespace
}  // namespace kelvane::core
