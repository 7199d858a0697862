/*
 * Checks the call log files that are addressed by path: saving with an update when the record
 * exists, edits that must not create a file, and the home folder's CallLog.dat, which the first
 * insert creates. CallLogFiles gets the path with each call, and StoredCallLogs reads the file
 * back for comparison. The last test goes through CallLogDb, which knows the default path and
 * offers the same file operations through Files().
 */
#include "core/db/call_log_file.h"

#include <gtest/gtest.h>
#include <soci/soci.h>

#include "core/db/call_log_db.h"
#include "core/db/call_log_rows.h"
#include "core/db/sqlite_file.h"
#include "stored_call_logs.h"
#include "test_backends.h"

namespace kelvane::core::test {
namespace {

// Both saves carry the same WaveFilePath, which identifies the record. The second one replaces the
// note and the call type, but Rings keeps the 3 of the first save although 9 was passed.
TEST(CallLogFileTest, UpsertTwiceKeepsOneRowAndItsRings) {
  TempDir dir;
  const auto file = dir.path() / "Export.dat";
  CallLogFiles files;
  ACallLogInfo r = SampleRecord(4);
  ASSERT_EQ(files.SaveCallLogUpsert(r, file), 0);
  r.CNote = "changed";
  r.Rings = 9;
  r.CallType = core::call_type::kOutgoing;
  ASSERT_EQ(files.SaveCallLogUpsert(r, file), 0);
  const auto rows = StoredCallLogs(file);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].CNote, "changed");
  EXPECT_EQ(rows[0].CallType, core::call_type::kOutgoing);
  EXPECT_EQ(rows[0].Rings, 3);  // kept
}

TEST(CallLogFileTest, BatchUpsertMergesRowsOfOneWaveFilePath) {
  TempDir dir;
  const auto file = dir.path() / "Export.dat";
  CallLogFiles files;
  // The third record has the path of the first, so the repeat lies within one batch. It updates
  // that row in place: two rows remain, in the order of first appearance, and the first carries
  // the later note.
  std::vector<ACallLogInfo> records{SampleRecord(4), SampleRecord(5), SampleRecord(4)};
  records[2].CNote = "later";
  ASSERT_EQ(files.SaveCallLogsUpsert(records, file), 0);
  const auto rows = StoredCallLogs(file);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].WaveFilePath, records[0].WaveFilePath);
  EXPECT_EQ(rows[0].CNote, "later");
  EXPECT_EQ(rows[1].WaveFilePath, records[1].WaveFilePath);
}

TEST(CallLogFileTest, OperationsOnAMissingFileDoNothing) {
  TempDir dir;
  const auto file = dir.path() / "none.dat";
  CallLogFiles files;
  EXPECT_EQ(files.DeleteCallLogAccess(1, file), -1);
  EXPECT_EQ(files.UpdateNoteByIdAccess(1, "n", file), -1);
  EXPECT_EQ(files.UpdateNoteBySeqIdAccess("s", "n", file), -1);
  EXPECT_EQ(files.SetCallLogFlagAccess(false, 1, false, file, 1), -1);
  EXPECT_EQ(files.CountCallLogsAccess(file, true, false), -1);
  // SQLite can create a file just by opening it, so the -1 results alone would not show that the
  // folder was left as it was.
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(CallLogFileTest, FirstInsertCreatesCallLogDat) {
  TempDir home;
  std::vector<std::string> log;
  CallLogDb db(
      home.path(), [] { return DbSettings{}; }, platform::SecretBox(home.path() / "k"),
      [&](int, std::string_view text) { log.emplace_back(text); });
  const auto file = home.path() / "System" / "CallLog.dat";
  EXPECT_EQ(db.CallLogDbPath(), file);
  {
    std::lock_guard lock(db.CallLogDbLock);
    // Connecting does not create the file. Only an insert does, so reading from a fresh home
    // leaves no empty database behind.
    EXPECT_EQ(db.ConnectCallLogDB(), -1);
  }
  EXPECT_EQ(db.CountCallLogs(true, false), -1);
  // Without its folder the insert fails, and says so with the recording's path.
  ACallLogInfo r = SampleRecord(1);
  EXPECT_EQ(db.InsertCallLog(r), -1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Insert calllog to database fail("), std::string::npos);
  EXPECT_NE(log[0].find(r.WaveFilePath), std::string::npos);

  // An insert creates the file but not its folder, so the same record that just failed now goes
  // in.
  std::filesystem::create_directories(file.parent_path());
  ASSERT_EQ(db.InsertCallLog(r), 0);
  EXPECT_EQ(db.CountCallLogs(true, false), 1);
  {
    std::lock_guard lock(db.CallLogDbLock);
    EXPECT_EQ(db.ConnectCallLogDB(), 0);
  }
  // A file that exists without the table fails the insert.
  const auto empty = home.path() / "empty.dat";
  // A valid database without any table. The insert creates tables only together with a new file,
  // so it must fail here and not add the missing one.
  ASSERT_TRUE(CreateSqliteDatabase(empty, {}));
  EXPECT_EQ(db.Files().InsertCallLogAccess(r, empty), -1);
}

}  // namespace
}  // namespace kelvane::core::test
