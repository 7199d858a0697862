/*
 * Runs the same call log tests on a SQLite file and on a MariaDB server, followed by cases for
 * servers that refuse, stay silent or are not configured. Records go in through CallLogDb, and
 * most checks read them back over a separate connection from the backend, so a mistake in the
 * store's own reading cannot hide one in its writing. The tests touch Connection() only while
 * holding CallLogDbLock and after ConnectCallLogDB() has returned 0. Messages from the log
 * callback are collected, so tests can check what is reported and that passwords stay out of it.
 */
#include "core/db/call_log_db.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <soci/soci.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/db/call_log_export.h"
#include "core/db/call_log_rows.h"
#include "core/db/connection_string.h"
#include "core/db/sqlite_file.h"
#include "test_backends.h"

namespace kelvane::core::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Owns its text, because the callback receives a string_view that need not outlive the call.
struct LogLine {
  int level;
  std::string text;
};

class CallLogDbTest : public ::testing::TestWithParam<std::string> {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can use db_ and
  // backend_ without checking them again.
  void SetUp() override {
    backend_ = MakeBackend(GetParam());
    ASSERT_TRUE(backend_);
    settings_ = backend_->Settings();
    db_ = backend_->OpenCallLogDb(settings_, [this](int level, std::string_view text) {
      log_.push_back({level, std::string(text)});
    });
  }

  // Reads over a connection of its own, without db_ and its lock. The tests index the result by
  // position and rely on rows coming back in the order they were inserted.
  std::vector<ACallLogInfo> AllRows() { return SelectAllCallLogs(*backend_->Direct()); }

  // Returns the IDs in the range, in ascending order. from and to are a date and a time run
  // together, as in "2026-03-0500:00:00"; StartDateTimeRange supplies the four values that the
  // dialect's condition refers to by name. The lock is held until the last row is read, because
  // the rowset fetches over the shared connection.
  std::vector<int> IdsBetween(const std::string& from, const std::string& to) {
    std::vector<int> ids;
    std::lock_guard lock(db_->CallLogDbLock);
    EXPECT_EQ(db_->ConnectCallLogDB(), 0);
    const StartDateTimeRange range(from, to);
    soci::rowset<soci::row> rows =
        (db_->Connection().prepare << "select ID from CallLogTable where " +
                                          db_->Dialect().StartDateTimeBetween() + " order by ID",
         soci::use(range.from_date, "rangeFromDate"), soci::use(range.to_date, "rangeToDate"),
         soci::use(range.from, "rangeFrom"), soci::use(range.to, "rangeTo"));
    for (const soci::row& row : rows)
      ids.push_back(static_cast<int>(RowInteger(row, "ID")));
    return ids;
  }

  // Destruction runs upwards from the last member: db_ goes first, while the log_ its callback
  // writes to and the backend it was opened from still exist.
  std::unique_ptr<Backend> backend_;
  DbSettings settings_;
  std::vector<LogLine> log_;
  std::unique_ptr<CallLogDb> db_;
};

// Compares every field except ID, which the store assigns and which only has to be positive. The
// empty log at the end shows that a successful insert reports nothing.
TEST_P(CallLogDbTest, EveryColumnRoundTripsAsTyped) {
  const ACallLogInfo in = SampleRecord(7);
  ASSERT_EQ(db_->InsertCallLog(in), 0);
  const auto rows = AllRows();
  ASSERT_EQ(rows.size(), 1u);
  const ACallLogInfo& out = rows[0];
  EXPECT_GT(out.ID, 0);
  EXPECT_EQ(out.LineID, in.LineID);
  EXPECT_EQ(out.Chan, in.Chan);
  EXPECT_EQ(out.AgentID, in.AgentID);
  EXPECT_EQ(out.AgentName, in.AgentName);
  EXPECT_EQ(out.StartDate, in.StartDate);
  EXPECT_EQ(out.StartTime, in.StartTime);
  EXPECT_EQ(out.DuringTime, in.DuringTime);
  EXPECT_EQ(out.CallerID, in.CallerID);
  EXPECT_EQ(out.DTMF, in.DTMF);
  EXPECT_EQ(out.WaveFilePath, in.WaveFilePath);
  EXPECT_EQ(out.CNote, in.CNote);
  EXPECT_EQ(out.CallType, in.CallType);
  EXPECT_EQ(out.Rings, in.Rings);
  EXPECT_EQ(out.VIFlag, in.VIFlag);
  EXPECT_EQ(out.BackUpFlag, in.BackUpFlag);
  EXPECT_EQ(out.SeqID, in.SeqID);
  EXPECT_EQ(out.VerID, in.VerID);
  EXPECT_EQ(out.RingSecs, in.RingSecs);
  EXPECT_EQ(out.MaxScore, in.MaxScore);
  EXPECT_DOUBLE_EQ(out.TestScore, in.TestScore);
  EXPECT_DOUBLE_EQ(out.TestGrade, in.TestGrade);
  EXPECT_TRUE(log_.empty());
}

TEST_P(CallLogDbTest, NotesFlagsDeleteAndCount) {
  // Three records, one for each reason to be left out and one with none. A false first argument to
  // CountCallLogs leaves out missed calls and a false second one leaves out backed-up calls, so
  // the counts are 3, 2, 2 and 1.
  ACallLogInfo missed = SampleRecord(1);
  missed.CallType = core::call_type::kMissed;
  ACallLogInfo backed_up = SampleRecord(2);
  backed_up.CallType = core::call_type::kIncoming;
  backed_up.BackUpFlag = 1;
  ACallLogInfo plain = SampleRecord(3);
  plain.CallType = core::call_type::kOutgoing;
  for (const auto& r : {missed, backed_up, plain})
    ASSERT_EQ(db_->InsertCallLog(r), 0);

  EXPECT_EQ(db_->CountCallLogs(true, true), 3);
  EXPECT_EQ(db_->CountCallLogs(false, true), 2);
  EXPECT_EQ(db_->CountCallLogs(true, false), 2);
  EXPECT_EQ(db_->CountCallLogs(false, false), 1);

  auto rows = AllRows();
  ASSERT_EQ(rows.size(), 3u);
  // Quotes, a percent sign, a backslash and text outside ASCII: a note put into the SQL text
  // without care would break the statement or come back changed.
  const std::string note = "它's 100% \\ 'quoted'";
  EXPECT_EQ(db_->UpdateCallLogNote(rows[0].ID, note), 0);
  EXPECT_EQ(db_->UpdateCallLogNoteBySeqId(plain.SeqID, "by session"), 0);
  // With false first, only the row of the given ID changes; with true, every row does and the ID
  // is ignored. The third argument chooses the column: false for VIFlag, true for BackUpFlag. The
  // last argument is the value to store.
  EXPECT_EQ(db_->SetCallLogFlags(false, rows[1].ID, false, 0), 0);  // unlock one
  EXPECT_EQ(db_->SetCallLogFlags(true, 0, true, 1), 0);             // all backed up
  // Read again, because the earlier rows are copies and do not follow the updates. Row 0 keeps
  // VIFlag 1, which shows that unlocking row 1 touched that row alone.
  rows = AllRows();
  EXPECT_EQ(rows[0].CNote, note);
  EXPECT_EQ(rows[2].CNote, "by session");
  EXPECT_EQ(rows[0].VIFlag, 1);
  EXPECT_EQ(rows[1].VIFlag, 0);
  EXPECT_EQ(db_->CountCallLogs(true, false), 0);

  // Removes the middle record, so the third one moves up to index 1 in the next read.
  EXPECT_EQ(db_->DeleteCallLog(rows[1].ID), 0);
  EXPECT_EQ(db_->CountCallLogs(true, true), 2);
  rows = AllRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].SeqID, plain.SeqID);
}

TEST_P(CallLogDbTest, DateTimeRangeReturnsExactlyTheRowsInside) {
  struct At {
    const char* date;
    const char* time;
    bool inside;
  };
  // Rows one second outside each end and exactly on each end, plus the same day a year earlier,
  // which a comparison without the year would let in.
  const At table[] = {
      {"2026-03-04", "23:59:59", false}, {"2026-03-05", "00:00:00", true},
      {"2026-03-05", "12:30:00", true},  {"2026-03-05", "23:59:59", true},
      {"2026-03-06", "00:00:00", false}, {"2025-03-05", "12:00:00", false},
  };
  for (const At& at : table) {
    ACallLogInfo r = SampleRecord(0);
    r.StartDate = at.date;
    r.StartTime = at.time;
    // SampleRecord(0) gives the same record each time, so the path is made different for each row.
    r.WaveFilePath = std::string(at.date) + "_" + at.time;
    ASSERT_EQ(db_->InsertCallLog(r), 0);
  }
  const auto rows = AllRows();
  std::vector<int> expected;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Row i of the store is entry i of the table, because rows come back in insertion order. The
    // expected IDs are taken from the store, so the test does not depend on the numbers it
    // assigns.
    if (table[i].inside) expected.push_back(rows[i].ID);
  }
  EXPECT_EQ(IdsBetween("2026-03-0500:00:00", "2026-03-0523:59:59"), expected);
}

TEST_P(CallLogDbTest, ProbeReconnectsAfterTheConnectionIsDropped) {
  ASSERT_EQ(db_->InsertCallLog(SampleRecord(1)), 0);
  backend_->DropConnection(*db_, settings_);
  // The reconnect has to happen inside this one call: the caller sees success and does not need to
  // try again.
  ASSERT_EQ(db_->InsertCallLog(SampleRecord(2)), 0);
  {
    std::lock_guard lock(db_->CallLogDbLock);
    // Connection() may be a new session after the drop, so it is fetched after the probe and under
    // the lock, not kept from before.
    ASSERT_EQ(db_->ConnectCallLogDB(), 0);
    int rows = 0;
    db_->Connection() << "select count(*) from CallLogTable", soci::into(rows);
    // SQLite: the connection follows the file the settings now name (the
    // other writer's record and ours).
    EXPECT_EQ(rows, 2);
  }
  // Only a server connection can be lost in a way that is logged. The insert still succeeded, so
  // the message, at level 4, is the only trace of the drop.
  if (GetParam() == "MariaDB") {
    ASSERT_FALSE(log_.empty());
    EXPECT_THAT(log_[0].text, HasSubstr("Connection to database exception("));
    EXPECT_EQ(log_[0].level, 4);
  }
}

// One transaction of several statements (as many rows to each as the
// dialect allows): every record in order, or none of them and nothing logged
// (the caller reports them); the connection stays usable.
TEST_P(CallLogDbTest, ABatchStoresAllItsRecordsOrNone) {
  // 250 records are meant to be more than one statement holds, so the order is checked across
  // statement boundaries too.
  std::vector<ACallLogInfo> batch;
  for (int n = 0; n < 250; ++n)
    batch.push_back(SampleRecord(n));
  ASSERT_EQ(db_->InsertCallLogs(batch), 0);
  auto rows = AllRows();
  ASSERT_EQ(rows.size(), batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i) {
    EXPECT_EQ(rows[i].WaveFilePath, batch[i].WaveFilePath);
    EXPECT_EQ(rows[i].CNote, batch[i].CNote);
    EXPECT_EQ(rows[i].Chan, batch[i].Chan);
    EXPECT_DOUBLE_EQ(rows[i].TestGrade, batch[i].TestGrade);
  }

  // Makes the database itself refuse one caller. SQLite cannot add a check constraint to an
  // existing table, so a trigger that aborts does the same job there.
  auto direct = backend_->Direct();
  if (GetParam() == "SQLite") {
    *direct << "create trigger Refuse before insert on CallLogTable when new.CallerID = 'refused' "
               "begin select raise(abort, 'refused'); end";
  } else {
    *direct << "alter table CallLogTable add constraint Refuse check (CallerID <> 'refused')";
  }
  batch[230].CallerID = "refused";  // after statements that went in
  EXPECT_EQ(db_->InsertCallLogs(batch), -1);
  EXPECT_EQ(AllRows().size(), 250u);
  EXPECT_TRUE(log_.empty());
  // The refused record has index 230, so the first 230 are all acceptable. They bring the table
  // from 250 to 480 rows, which also shows that the failed transaction did not stay open.
  EXPECT_EQ(db_->InsertCallLogs(std::span(batch).first(230)), 0);
  EXPECT_EQ(AllRows().size(), 480u);
}

// Records already stored (the same SeqID, Chan, start and WaveFilePath) and
// repeats within the batch are left out; the rest go in, and their count is
// the answer.
TEST_P(CallLogDbTest, OnlyRecordsNotStoredYetAreAddedAsNew) {
  std::vector<ACallLogInfo> batch;
  for (int n = 0; n < 4; ++n)
    batch.push_back(SampleRecord(n));
  // Stores records 0 and 1 beforehand, so the batch below starts with two that are already there.
  ASSERT_EQ(db_->InsertCallLogs(std::span(batch).first(2)), 0);
  ACallLogInfo other_session = batch[0];
  other_session.SeqID += "b";
  ACallLogInfo other_recording = batch[1];
  other_recording.WaveFilePath += "b";
  // The batch is now 0, 1, 2, 3, the two variants and 2 again. Records 0 and 1 are stored and the
  // last one is a repeat, so 4 go in and the table grows from 2 to 6. The braces copy batch[2]
  // before the vector grows, so the reference into it does not dangle.
  batch.insert(batch.end(), {other_session, other_recording, batch[2]});
  EXPECT_EQ(db_->InsertNewCallLogs(batch), 4);
  EXPECT_EQ(AllRows().size(), 6u);
  EXPECT_EQ(db_->InsertNewCallLogs(batch), 0);
  EXPECT_EQ(AllRows().size(), 6u);
}

TEST_P(CallLogDbTest, WritersOnSeveralThreadsLoseNothing) {
  // Gives the threads row 1 to update from the start, so none of them depends on another one's
  // insert.
  ASSERT_EQ(db_->InsertCallLog(SampleRecord(0)), 0);
  std::vector<std::thread> threads;
  // Atomic because all four threads add to it. It is compared after the joins, when no thread can
  // still change it.
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    // t is captured by value: the loop changes it while earlier threads are still running.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        if (db_->InsertCallLog(SampleRecord(t * 100 + i)) != 0) ++failures;
        if (db_->UpdateCallLogNote(1, "thread " + std::to_string(t)) != 0) ++failures;
        if (db_->CountCallLogs(true, true) < 1) ++failures;
      }
    });
  }
  for (auto& th : threads)
    th.join();
  EXPECT_EQ(failures, 0);
  // One record from before plus 4 threads times 20 makes 81. Thread 0 starts with SampleRecord(0),
  // the record already stored, so the total also shows that InsertCallLog keeps repeats, unlike
  // InsertNewCallLogs.
  EXPECT_EQ(db_->CountCallLogs(true, true), 81);
}

TEST_P(CallLogDbTest, ExportsToTextAndToAFile) {
  // Column ids, their headings and the function that turns one record into the text of a column.
  // The exporter gets the cell contents from this function, so the test needs just two simple
  // columns.
  const CallTextColumns columns{{0, 1}, {"Chan", "CallerID"}, [](int id, const ACallLogInfo& r) {
                                  return id == 0 ? std::to_string(r.Chan) : r.CallerID;
                                }};
  const auto text_file = backend_->home() / "out.txt";
  const auto dat_file = backend_->home() / "out.dat";
  if (GetParam() == "SQLite") {
    // No CallLog.dat yet: nothing to read, nothing written.
    EXPECT_EQ(ExportCallLogsToText(*db_, text_file, columns), -1);
    EXPECT_FALSE(std::filesystem::exists(text_file));
    ASSERT_EQ(db_->InsertCallLog(SampleRecord(1)), 0);
    // Deleting the only record leaves a file with an empty table, the state MariaDB starts in, so
    // the rest of the test is the same for both.
    ASSERT_EQ(db_->DeleteCallLog(AllRows()[0].ID), 0);
  }
  // An empty table: the header only, and no file.
  ASSERT_EQ(ExportCallLogsToText(*db_, text_file, columns), 0);
  ASSERT_EQ(ExportCallLogsToDat(*db_, dat_file), 0);
  EXPECT_FALSE(std::filesystem::exists(dat_file));
  {
    // Opened as binary so that the line ends are compared exactly as written.
    std::ifstream in(text_file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "Chan,CallerID\r\n");
  }

  // The later call is inserted first. Both exports must put the earlier one on top, so following
  // the insertion order would fail.
  ACallLogInfo late = SampleRecord(2), early = SampleRecord(3);
  late.StartDate = "2026-03-09";
  early.StartDate = "2026-03-01";
  late.CallerID = "a,b";  // not quoted: shifts the cells, as the format has it
  ASSERT_EQ(db_->InsertCallLog(late), 0);
  ASSERT_EQ(db_->InsertCallLog(early), 0);
  ASSERT_EQ(ExportCallLogsToText(*db_, text_file, columns), 0);
  {
    std::ifstream in(text_file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "Chan,CallerID\r\n" + std::to_string(early.Chan) + "," + early.CallerID +
                            "\r\n" + std::to_string(late.Chan) + ",a,b\r\n");
  }
  // Twice into the same file: appended, in date order, with the file's own IDs.
  ASSERT_EQ(ExportCallLogsToDat(*db_, dat_file), 0);
  ASSERT_EQ(ExportCallLogsToDat(*db_, dat_file), 0);
  CallLogFiles files;
  // Two records exported twice give early, late, early, late with IDs 1 to 4. The repeats stay,
  // because the export appends and does not look for records that are already in the file.
  EXPECT_EQ(files.CountCallLogsAccess(dat_file, true, true), 4);
  auto target = OpenSqliteFile(dat_file);
  ASSERT_TRUE(target);
  const std::vector<ACallLogInfo> copied = SelectAllCallLogs(*target);
  ASSERT_EQ(copied.size(), 4u);
  EXPECT_EQ(copied[0].ID, 1);
  EXPECT_EQ(copied[0].StartDate, early.StartDate);
  EXPECT_EQ(copied[1].CNote, late.CNote);
  EXPECT_EQ(copied[3].ID, 4);
}

TEST_P(CallLogDbTest, LineProTableFillsTheLinesOfServers) {
  ChannelTableData table;
  // Channel n fills rows[n - 1], and only channels 1 to ChannelCount count. Of the rows inserted
  // below, 0 and 5 fall outside and must change nothing, while 1 and 4 are the two ends of the
  // range.
  table.ChannelCount = 4;
  std::mutex lock;
  if (GetParam() == "SQLite") {
    EXPECT_EQ(db_->LoadLineProTable(table, lock), -1);
    return;
  }
  auto direct = backend_->Direct();
  *direct << "create table LineProTable (Chan int, LineID varchar(64), AgentID varchar(64), "
             "AgentName varchar(64), Comment varchar(255))";
  *direct << "insert into LineProTable values (0, 'zero', 'x', 'x', 'x'), "
             "(1, '前台', 'A1', 'O''Brien', 'c1'), (4, 'four', 'A4', 'N4', NULL), "
             "(5, 'five', 'x', 'x', 'x')";
  // LineProTable has no such column, so loading must leave the value already in memory alone.
  table.rows[0].LinePro.AuthCode = "kept";
  ASSERT_EQ(db_->LoadLineProTable(table, lock), 0);
  EXPECT_EQ(table.rows[0].LinePro.LineName, "前台");
  EXPECT_EQ(table.rows[0].LinePro.AgentName, "O'Brien");
  EXPECT_EQ(table.rows[0].LinePro.Comment, "c1");
  EXPECT_EQ(table.rows[0].LinePro.AuthCode, "kept");
  EXPECT_EQ(table.rows[3].LinePro.LineName, "four");
  // The database holds NULL here, which has to arrive as an empty text and not fail the load.
  EXPECT_EQ(table.rows[3].LinePro.Comment, "");
  EXPECT_EQ(table.rows[4].LinePro.LineName, "");  // beyond ChannelCount
}

TEST(CallLogServerTest, EmptyDsnGivesMinusOneWithoutCallingTheDriver) {
  TempDir home;
  DbSettings settings;
  settings.ConnMode = 1;
  std::vector<std::string> log;
  CallLogDb db(
      home.path(), [&] { return settings; }, platform::SecretBox(home.path() / "k"),
      [&](int, std::string_view text) { log.emplace_back(text); });
  {
    // The caller takes the lock before ConnectCallLogDB(). The block releases it again before the
    // calls below, which are made without holding it.
    std::lock_guard lock(db.CallLogDbLock);
    EXPECT_EQ(db.ConnectCallLogDB(), -1);
  }
  // An unreachable server counts as 0 calls, while a missing SQLite file gives -1 in
  // FirstInsertCreatesCallLogDat. Code that shows the count cannot tell an empty server from an
  // unreachable one by this value.
  EXPECT_EQ(db.CountCallLogs(true, true), 0);
  EXPECT_EQ(db.DeleteCallLog(1), -1);
  EXPECT_EQ(db.UpdateCallLogNoteBySeqId("s", "n"), -1);
  ACallLogInfo record = SampleRecord(1);
  EXPECT_EQ(db.InsertCallLog(record), -1);
  // The lost insert is reported with its file; no driver was asked, so no driver error.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "Insert to db fail: db not connnected: " + record.WaveFilePath);
}

TEST(CallLogServerTest, PasswordsMayBeStoredProtectedAndAreNeverLogged) {
  auto backend = MakeMariaDbBackend();
  ASSERT_TRUE(backend);
  MariaDbServer server;
  ASSERT_TRUE(ReadMariaDbServer(&server));
  platform::SecretBox box(backend->home() / "secret.key");
  DbSettings settings = backend->Settings();
  // Encrypted with the same box that the CallLogDb below receives, since another key could not
  // decrypt it. The plain form is tried further down, so the setting may hold either.
  settings.ODBCPass = box.protect(server.password).value();
  std::vector<std::string> log;
  // The settings are captured by reference, so the changes to ODBCPass below reach the running
  // CallLogDb.
  CallLogDb db(
      backend->home(), [&] { return settings; }, box,
      [&](int, std::string_view text) { log.emplace_back(text); });
  EXPECT_EQ(db.InsertCallLog(SampleRecord(1)), 0);
  EXPECT_TRUE(log.empty());

  // A wrong password, then one that does not decrypt: refused and logged
  // without the password.
  settings.ODBCPass = "x" + server.password;
  // The first insert left a working connection. Failing here shows that changed settings take
  // effect and the old session is not simply used on.
  EXPECT_EQ(db.InsertCallLog(SampleRecord(2)), -1);
  settings.ODBCPass = "enc1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
  EXPECT_EQ(db.InsertCallLog(SampleRecord(3)), -1);
  // Each failed insert leaves two lines: first the reason the connection failed, then the record
  // that was lost.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_THAT(log[0], HasSubstr("Connection to database exception("));
  EXPECT_THAT(log[0], HasSubstr("Access denied"));  // the driver's reason
  EXPECT_THAT(log[1], HasSubstr("Insert to db fail: db not connnected: "));
  for (const std::string& line : log)
    EXPECT_THAT(line, Not(HasSubstr(server.password)));
  EXPECT_EQ(db.CountCallLogs(true, true), 0);
}

TEST(CallLogServerTest, SqlServerGoesThroughFreeTds) {
  TempDir home;
  DbSettings settings;
  settings.ConnMode = 2;
  settings.SqlSrvName = "127.0.0.1";  // nothing listens for SQL Server here
  settings.SqlSrvDBName = "Rec";
  settings.SqlSrvUser = "sa";
  // A semicolon separates entries in an ODBC connection string and braces quote a value, so this
  // password has to be quoted correctly or it would spill into other entries.
  settings.SqlSrvPass = "pw;}{";
  std::vector<std::string> log;
  CallLogDb db(
      home.path(), [&] { return settings; }, platform::SecretBox(home.path() / "k"),
      [&](int, std::string_view text) { log.emplace_back(text); });
  EXPECT_EQ(db.InsertCallLog(SampleRecord(1)), -1);
  ASSERT_EQ(log.size(), 2u);
  // The driver was found and gave its own reason.
  EXPECT_THAT(log[0], HasSubstr("Connection to database exception("));
  // The driver's own tag in the message proves that the driver manager loaded FreeTDS. A missing
  // driver would also make the insert fail, but without this text.
  EXPECT_THAT(log[0], HasSubstr("[FreeTDS]"));
  EXPECT_THAT(log[0], Not(HasSubstr("pw;}{")));
}

TEST(CallLogServerTest, AServerThatNeverAnswersCannotHoldTheCallerLong) {
  // A port that takes connections and never says a word.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // The port stays 0, so the system picks a free one. After listen() the kernel completes
  // connections by itself, even though nothing here calls accept(): the client connects and then
  // waits for a greeting that never comes.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  // Reads back the port the system chose. It is in network byte order, hence the ntohs() when it
  // goes into the ini file.
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  TempDir home;
  const auto ini = home.path() / "odbc.ini";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // driver manager, pointed to it by ODBCINI, reads it.
  std::ofstream(ini) << "[silent]\nDriver=MariaDB Unicode\nSERVER=127.0.0.1\nPORT="
                     << ntohs(addr.sin_port) << "\n";
  ::setenv("ODBCINI", ini.c_str(), 1);
  DbSettings settings;
  settings.ConnMode = 1;
  settings.ODBCDsn = "silent";
  CallLogDb db(home.path(), [&] { return settings; }, platform::SecretBox(home.path() / "k"), {});
  // A steady clock, because a change of the system time must not affect the measured wait.
  const auto start = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(db.CallLogDbLock);
    EXPECT_EQ(db.ConnectCallLogDB(), -1);
  }
  // Four times the login timeout leaves room for more than one wait inside the driver, yet still
  // fails if the timeout is not applied at all. The lock is held throughout, so any other user of
  // the connection would wait just as long.
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::seconds(4 * kLoginTimeoutSeconds));
  ::close(fd);
}

// The names are also the keys for MakeBackend(), and the tests compare GetParam() with them, so
// renaming one means changing those places too.
INSTANTIATE_TEST_SUITE_P(Stores, CallLogDbTest, ::testing::Values("SQLite", "MariaDB"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kelvane::core::test
