/*
 * Runs the actions on stored call records (delete, copy to a folder, export, lock, note and mail
 * draft) against a real SQLite database and real files in a temporary home folder. The fixture's
 * Store puts rows and recordings in place and returns the records as the database holds them. Each
 * test hands those to an action, then checks the returned outcome, the rows read afresh and the
 * files on disk. Failures are provoked for real, by dropping the table, removing files or blocking
 * folders. Expected log lines are built from the same text table that the state holds.
 */
#include "core/records/record_actions.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <soci/soci.h>

#include "core/config/logs.h"
#include "core/config/text_format.h"
#include "core/db/call_log_db.h"
#include "core/db/sqlite_file.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "stored_call_logs.h"
#include "temp_home.h"

namespace kelvane::core::records {
namespace {

namespace fs = std::filesystem;

// The fixed date, times and caller make exported rows and mail texts predictable down to the
// character. The wave path is relative to the Data folder.
ACallLogInfo Call(std::string wave, int call_type = 0, int locked = 0) {
  ACallLogInfo r;
  r.LineID = "L1";
  r.Chan = 1;
  r.StartDate = "2024-05-06";
  r.StartTime = "07:08:09";
  r.DuringTime = "00:01:02";
  r.CallerID = "5551234";
  r.WaveFilePath = std::move(wave);
  r.CallType = call_type;
  r.VIFlag = locked;
  return r;
}

// A home folder with its state and its embedded call-record database.
class RecordActionsTest : public ::testing::Test {
 protected:
  RecordActionsTest()
      : secrets_(home_.path() / "secret.key"),
        state_(home_.path(), secrets_, clock_),
        db_(home_.path(), [] { return DbSettings{}; }, secrets_, {}),
        env_{state_, db_, clock_} {
    state_.InitGlobals();
  }

  // Stores the records (with a recording under Data for each given path
  // that is not a missed call) and gives them back with their IDs.
  std::vector<ACallLogInfo> Store(std::vector<ACallLogInfo> records, bool with_files = true) {
    // Each recording contains its own stored path, so after a copy the content tells which source
    // it came from. A missed call gets a row but no file.
    for (const auto& r : records) {
      EXPECT_EQ(db_.InsertCallLog(r), 0);
      if (with_files && r.CallType != call_type::kMissed)
        home_.Write("Data/" + r.WaveFilePath, r.WaveFilePath);
    }
    // Read back rather than returned as given, because the inserted records do not carry the IDs
    // that later actions need to find their rows.
    return Stored();
  }
  std::vector<ACallLogInfo> Stored() { return test::StoredCallLogs(db_.CallLogDbPath()); }
  // Makes later row changes fail while the database file itself stays in place, which is how the
  // tests reach the error paths.
  void DropTable() {
    auto db = OpenSqliteFile(db_.CallLogDbPath());
    ASSERT_TRUE(db);
    *db << "drop table CallLogTable";
  }
  std::string Text(TextId id) { return (*state_.Texts.get())[id]; }
  fs::path Data(const std::string& rel) { return home_.path() / "Data" / rel; }

  // The order of these members matters: the state and the database are built from the home path
  // and the secrets above them, and the environment from the state, the database and the clock.
  testing::TempHome home_;
  platform::ManualClock clock_;
  platform::SecretBox secrets_;
  CoreState state_;
  CallLogDb db_;
  RecordActionEnv env_;
};

// ---- delete

TEST_F(RecordActionsTest, OneLockedRecordBlocksTheWholeDelete) {
  // The locked record stands in the middle: if locks were only checked along the way, a/1.wav
  // would be gone before the lock was found.
  const auto stored = Store({Call("a/1.wav"), Call("a/2.wav", 0, 1), Call("a/3.wav")});
  int before_calls = 0;
  const DeleteOutcome out = DeleteRecords(env_, stored, [&](const fs::path&) { ++before_calls; });
  EXPECT_TRUE(out.locked);
  EXPECT_TRUE(out.deleted.empty());
  EXPECT_TRUE(out.log.empty());
  EXPECT_EQ(before_calls, 0);
  EXPECT_EQ(Stored().size(), 3u);
  for (const char* f : {"a/1.wav", "a/2.wav", "a/3.wav"})
    EXPECT_TRUE(fs::exists(Data(f))) << f;
}

TEST_F(RecordActionsTest, DeleteRemovesTheRowThenTheFileButNeverAMissedCallsFile) {
  // The missed call's stored name has a file: it stays all the same.
  auto stored = Store({Call("a/1.wav"), Call("a/2.wav", call_type::kMissed), Call("a/3.wav", 4)});
  // Store writes no file for a missed call, so one is put there by hand to show that the delete
  // leaves it alone.
  home_.Write("Data/a/2.wav", "not the missed call's");
  std::vector<fs::path> announced;
  std::vector<std::size_t> rows_at_announce;
  std::vector<std::size_t> progress;
  const DeleteOutcome out = DeleteRecords(env_, stored,
                                          [&](const fs::path& file) {
                                            announced.push_back(file);
                                            // The callback runs between the two steps: the row has
                                            // gone, the file is still there.
                                            EXPECT_TRUE(fs::exists(file));
                                            rows_at_announce.push_back(Stored().size());
                                          },
                                          {[&](std::size_t done, std::size_t total) {
                                             EXPECT_EQ(total, 3u);
                                             progress.push_back(done);
                                           },
                                           {}});
  EXPECT_FALSE(out.locked);
  EXPECT_EQ(out.deleted, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(out.failed, 0);
  // Each file was announced after its own row had gone.
  EXPECT_EQ(announced, (std::vector<fs::path>{Data("a/1.wav"), Data("a/3.wav")}));
  // Three rows at first: the first file is announced with 2 left. The missed call's row then goes
  // without an announcement, leaving 1, and the last file is announced with 0.
  EXPECT_EQ(rows_at_announce, (std::vector<std::size_t>{2, 0}));
  EXPECT_EQ(progress, (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_TRUE(Stored().empty());
  EXPECT_FALSE(fs::exists(Data("a/1.wav")));
  EXPECT_FALSE(fs::exists(Data("a/3.wav")));
  EXPECT_EQ(home_.Read("Data/a/2.wav"), "not the missed call's");
  EXPECT_EQ(out.log,
            (std::vector<ActionLogLine>{
                {FormatText(Text(TextId::LogDeleteCount), {std::int64_t{3}}), kLogAlert}}));
}

TEST_F(RecordActionsTest, AFailedRowDeleteKeepsTheRecordAndItsFile) {
  const auto stored = Store({Call("a/1.wav"), Call("a/2.wav")});
  DropTable();
  int before_calls = 0;
  const DeleteOutcome out = DeleteRecords(env_, stored, [&](const fs::path&) { ++before_calls; });
  EXPECT_TRUE(out.deleted.empty());
  // Both records count as failed, so one failure does not end the run. With no row deleted, no
  // file is announced or removed, and the summary line still appears, with a count of 0.
  EXPECT_EQ(out.failed, 2);
  EXPECT_EQ(before_calls, 0);
  EXPECT_TRUE(fs::exists(Data("a/1.wav")));
  EXPECT_TRUE(fs::exists(Data("a/2.wav")));
  EXPECT_EQ(out.log.at(0).text, FormatText(Text(TextId::LogDeleteCount), {std::int64_t{0}}));
}

TEST_F(RecordActionsTest, ACancelledDeleteLeavesTheRestUntouched) {
  const auto stored = Store({Call("a/1.wav"), Call("a/2.wav"), Call("a/3.wav")});
  std::stop_source stop;
  // The stop is requested from the progress call after the first record, so that record is
  // finished in full, row and file, and the next is not begun. The empty announcement callback is
  // allowed.
  const DeleteOutcome out = DeleteRecords(
      env_, stored, {}, {[&](std::size_t, std::size_t) { stop.request_stop(); }, stop.get_token()});
  EXPECT_TRUE(out.cancelled);
  EXPECT_EQ(out.deleted, (std::vector<std::size_t>{0}));
  EXPECT_EQ(Stored().size(), 2u);
  EXPECT_TRUE(fs::exists(Data("a/2.wav")));
}

// ---- stored paths that leave their folder

class TraversalTest : public RecordActionsTest,
                      public ::testing::WithParamInterface<const char*> {};

TEST_P(TraversalTest, IsRefusedByCopyAndDelete) {
  // The path points at a real file outside the recording folders.
  home_.Write("outside.wav", "keep");
  // Also creates the folder x, so that x/../../outside.wav really resolves to the file in the home
  // folder; without x the path would lead nowhere and the test would pass for the wrong reason.
  home_.Write("Data/x/outside.wav", "keep too");
  std::string stored_path = GetParam();
  // The home folder is only known at run time, so the parameter is a marker that is replaced here
  // by the full path.
  if (stored_path == "ABSOLUTE") stored_path = (home_.path() / "outside.wav").string();
  // No files here: Store would write to Data/../outside.wav and overwrite the very file that must
  // stay unchanged.
  const auto stored = Store({Call(stored_path)}, false);
  ASSERT_EQ(stored.size(), 1u);

  const fs::path target = home_.path() / "out";
  int asked = 0;
  const CopyToFolderOutcome copied =
      CopyRecordingsTo(env_, stored, target, [&](const fs::path&, const std::string&) {
        ++asked;
        return OverwriteAnswer::kYes;
      });
  EXPECT_EQ(copied.ok, 0);
  EXPECT_EQ(copied.failed, 1);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(copied.log.at(0).level, kLogError);
  // The log names only the last part of the path, for the backslash form too.
  EXPECT_EQ(copied.log.at(0).text,
            FormatText(Text(TextId::LogCantFindFile), {std::string_view("outside.wav")}));
  // The target folder may have been created, but nothing may be in it.
  EXPECT_TRUE(!fs::exists(target) || fs::is_empty(target));

  int before_calls = 0;
  const DeleteOutcome deleted =
      DeleteRecords(env_, stored, [&](const fs::path&) { ++before_calls; });
  EXPECT_EQ(deleted.deleted.size(), 1u);  // the row goes; no file is touched
  EXPECT_EQ(before_calls, 0);
  EXPECT_EQ(home_.Read("outside.wav"), "keep");
  EXPECT_EQ(home_.Read("Data/x/outside.wav"), "keep too");
}

// On POSIX a backslash is an ordinary character in a file name, so the third path checks that it
// is treated as a separator all the same.
INSTANTIATE_TEST_SUITE_P(Paths, TraversalTest,
                         ::testing::Values("../outside.wav", "x/../../outside.wav",
                                           "..\\outside.wav", "ABSOLUTE"));

// ---- copy

TEST_F(RecordActionsTest, SavingOneRecordingReplacesOnlyAfterYesAndNeverItself) {
  home_.Write("Data/a/1.wav", "voice");
  home_.Write("saved.wav", "old");
  const fs::path source = Data("a/1.wav");
  const fs::path target = home_.path() / "saved.wav";
  // The last argument allows replacing. Without it an existing target is reported and left as it
  // was, which gives the caller the chance to ask first.
  EXPECT_EQ(CopyRecordingFile(source, target, false), CopyFileResult::kExists);
  EXPECT_EQ(home_.Read("saved.wav"), "old");
  EXPECT_EQ(CopyRecordingFile(source, target, true), CopyFileResult::kCopied);
  EXPECT_EQ(home_.Read("saved.wav"), "voice");
  EXPECT_EQ(CopyRecordingFile(source, home_.path() / "new.wav", false), CopyFileResult::kCopied);
  EXPECT_EQ(home_.Read("new.wav"), "voice");
  // The same file, also through another name of its folder.
  EXPECT_EQ(CopyRecordingFile(source, source, true), CopyFileResult::kSameFile);
  // Through the link the two paths differ as text but name one file, so comparing the strings
  // would not be enough to notice it.
  fs::create_directory_symlink(Data("a"), home_.path() / "alias");
  EXPECT_EQ(CopyRecordingFile(source, home_.path() / "alias/1.wav", true),
            CopyFileResult::kSameFile);
  EXPECT_EQ(home_.Read("Data/a/1.wav"), "voice");
  EXPECT_EQ(CopyRecordingFile(Data("missing.wav"), home_.path() / "m.wav", true),
            CopyFileResult::kFailed);
  // A failed copy leaves no empty target behind.
  EXPECT_FALSE(fs::exists(home_.path() / "m.wav"));
}

// Three records are copied in each case. `existing` holds indexes into them, `asked` is the number
// of questions expected and `ok` the number of files copied.
struct OverwriteCase {
  OverwriteAnswer answer;
  std::vector<int> existing;  // records whose target is there already
  int asked;
  int ok;
};

class CopyOverwriteTest : public RecordActionsTest,
                          public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(CopyOverwriteTest, AnswersApplyAsGiven) {
  const OverwriteCase& c = GetParam();
  const auto stored = Store({Call("d1/1.wav"), Call("d2/2.wav"), Call("d1/3.wav")});
  const fs::path folder = home_.path() / "export";
  for (int i : c.existing)
    home_.Write("export/" + stored[i].WaveFilePath, "old");
  std::vector<fs::path> asked;
  const CopyToFolderOutcome out =
      CopyRecordingsTo(env_, stored, folder, [&](const fs::path& target, const std::string& q) {
        asked.push_back(target);
        EXPECT_EQ(q, FormatText(Text(TextId::LogConfirmOverwrite), {target.native()}));
        return c.answer;
      });
  EXPECT_EQ(static_cast<int>(asked.size()), c.asked);
  EXPECT_EQ(out.ok, c.ok);
  // A file kept because of a "no" counts as failed, so the two counts add up to the number of
  // records.
  EXPECT_EQ(out.failed, 3 - c.ok);
  const bool replace = c.answer == OverwriteAnswer::kYes || c.answer == OverwriteAnswer::kYesToAll;
  for (const auto& r : stored) {
    // The records are contiguous in the vector, so the address difference gives the index to look
    // up in `existing`.
    const bool was_there =
        std::find(c.existing.begin(), c.existing.end(), &r - stored.data()) != c.existing.end();
    EXPECT_EQ(home_.Read("export/" + r.WaveFilePath),
              was_there && !replace ? "old" : r.WaveFilePath)
        << r.WaveFilePath;
  }
  // A complete copy has its own text with one number; otherwise the text takes the total and the
  // number copied, such as 3 and 2.
  const std::string summary =
      c.ok == 3
          ? FormatText(Text(TextId::LogExportFilesEnd1), {std::int64_t{3}})
          : FormatText(Text(TextId::LogExportFilesEnd2), {std::int64_t{3}, std::int64_t{c.ok}});
  EXPECT_EQ(out.summary, summary);
  EXPECT_EQ(out.log.back(), (ActionLogLine{summary, kLogAlert}));
}

// With NoToAll and targets 0 and 2 present, record 0 brings the one question, record 1 is copied
// since nothing is in its way, and record 2 is skipped unasked: 1 asked, 1 copied. A plain No
// gives the same files but asks twice.
INSTANTIATE_TEST_SUITE_P(Answers, CopyOverwriteTest,
                         ::testing::Values(OverwriteCase{OverwriteAnswer::kNoToAll, {1}, 1, 2},
                                           OverwriteCase{OverwriteAnswer::kNoToAll, {0, 2}, 1, 1},
                                           OverwriteCase{OverwriteAnswer::kNo, {0, 2}, 2, 1},
                                           OverwriteCase{OverwriteAnswer::kYes, {0, 2}, 2, 3},
                                           OverwriteCase{OverwriteAnswer::kYesToAll, {0, 2}, 1, 3},
                                           OverwriteCase{OverwriteAnswer::kNo, {}, 0, 3}));

TEST_F(RecordActionsTest, CopyingIntoTheRecordingFolderItselfTouchesNothing) {
  const auto stored = Store({Call("a/1.wav")});
  int asked = 0;
  const CopyToFolderOutcome out = CopyRecordingsTo(env_, stored, home_.path() / "Data",
                                                   [&](const fs::path&, const std::string&) {
                                                     ++asked;
                                                     return OverwriteAnswer::kYesToAll;
                                                   });
  // The target exists here because it is the recording itself. That is settled before any
  // question, so even a standing "yes to all" cannot overwrite a file with itself.
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(out.ok, 0);
  EXPECT_EQ(out.failed, 1);
  EXPECT_EQ(home_.Read("Data/a/1.wav"), "a/1.wav");
}

TEST_F(RecordActionsTest, CopyLogsMissingFilesAndUnmakeableFolders) {
  const auto stored = Store(
      {Call("gone/1.wav"), Call("blocked/2.wav"), Call("linked/new/4.wav"), Call("ok/3.wav")});
  fs::remove(Data("gone/1.wav"));
  home_.Write("export/blocked", "a file where the folder should be");
  // A linked subfolder of the target folder leads outside it.
  fs::create_directories(home_.path() / "elsewhere");
  // The link needs the export folder to exist, which the write above has seen to.
  fs::create_directory_symlink(home_.path() / "elsewhere", home_.path() / "export/linked");
  std::stop_source never;
  std::vector<std::size_t> progress;
  const CopyToFolderOutcome out = CopyRecordingsTo(
      env_, stored, home_.path() / "export", {},
      {[&](std::size_t done, std::size_t) { progress.push_back(done); }, never.get_token()});
  EXPECT_EQ(out.ok, 1);
  EXPECT_EQ(out.failed, 3);
  // Progress counts records dealt with, failed ones included, so it reaches the total.
  EXPECT_EQ(progress, (std::vector<std::size_t>{1, 2, 3, 4}));
  // Not even the subfolder "new" may be created on the other side of the link.
  EXPECT_TRUE(fs::is_empty(home_.path() / "elsewhere"));
  const std::string blocked = (home_.path() / "export/blocked").string();
  const std::string linked = (home_.path() / "export/linked/new").string();
  // The errors come in the order of the records and the summary last; a missing file is named by
  // its last part, a folder by its full path.
  EXPECT_EQ(
      out.log,
      (std::vector<ActionLogLine>{
          {FormatText(Text(TextId::LogCantFindFile), {std::string_view("1.wav")}), kLogError},
          {FormatText(Text(TextId::LogCreateFolderFail), {std::string_view(blocked)}), kLogError},
          {FormatText(Text(TextId::LogCreateFolderFail), {std::string_view(linked)}), kLogError},
          {out.summary, kLogAlert}}));
  EXPECT_EQ(home_.Read("export/ok/3.wav"), "ok/3.wav");
}

// ---- export

CallTextColumns Columns() {
  // The parts belong together by position: 4 is headed Date and yields StartDate, 7 is headed
  // Caller and yields CallerID, so a row reads 2024-05-06,5551234.
  return {{4, 7}, {"Date", "Caller"}, [](int id, const ACallLogInfo& r) {
            return id == 4 ? r.StartDate : r.CallerID;
          }};
}

class ExportTest : public RecordActionsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExportTest, OnlyALowerCaseDatIsADatabase) {
  const std::string name = std::string("Call Log") + GetParam();
  auto records = Store({Call("a/1.wav"), Call("a/2.wav")}, false);
  // Changed in memory only, after storing: finding this name in the export shows that the given
  // records are written, not the rows in the database. It also checks text beyond ASCII.
  records[1].CallerID = "张三";
  // The older file must be replaced as a whole; for .dat it is not even a database.
  home_.Write(name, "an older export");
  const ExportOutcome out = ExportRecords(env_, records, home_.path() / name, Columns());
  EXPECT_TRUE(out.done);
  EXPECT_EQ(out.exported, 2);
  EXPECT_EQ(out.log,
            (std::vector<ActionLogLine>{
                {FormatText(Text(TextId::LogExportRecordsEnd), {std::int64_t{2}}), kLogAlert}}));
  if (std::string_view(GetParam()) == ".dat") {
    const auto rows = test::StoredCallLogs(home_.path() / name);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].WaveFilePath, "a/1.wav");
    EXPECT_EQ(rows[1].CallerID, "张三");
  } else {
    // The whole file is compared, so this also fixes the CRLF after each line, the last one
    // included, and that nothing precedes the header.
    EXPECT_EQ(home_.Read(name), "Date,Caller\r\n2024-05-06,5551234\r\n2024-05-06,张三\r\n");
  }
  // Nothing is left beside it.
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(home_.path()))
    if (e.is_regular_file()) files.push_back(e.path().filename().string());
  EXPECT_EQ(
      std::count_if(files.begin(), files.end(),
                    [](const std::string& f) { return f.find(".part") != std::string::npos; }),
      0);
}

// The name skips the leading dot, which GoogleTest does not accept in a test name.
INSTANTIATE_TEST_SUITE_P(Extensions, ExportTest, ::testing::Values(".dat", ".DAT", ".csv", ".txt"),
                         [](const auto& info) { return std::string(info.param + 1); });

class CancelledExportTest : public RecordActionsTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(CancelledExportTest, LeavesNoFileAndLogsNothing) {
  // A folder of its own lets the check for emptiness below catch any leftover, whatever it is
  // called.
  const fs::path file = home_.path() / "out" / (std::string("export") + GetParam());
  fs::create_directories(file.parent_path());
  const auto records = Store({Call("a/1.wav"), Call("a/2.wav"), Call("a/3.wav")}, false);
  std::stop_source stop;
  const ExportOutcome out = ExportRecords(env_, records, file, Columns(),
                                          {[&](std::size_t done, std::size_t) {
                                             // Stops with two of three records written, when there
                                             // is partial output to clean up.
                                             if (done == 2) stop.request_stop();
                                           },
                                           stop.get_token()});
  EXPECT_FALSE(out.done);
  EXPECT_TRUE(out.cancelled);
  EXPECT_TRUE(out.log.empty());
  EXPECT_TRUE(fs::is_empty(file.parent_path()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, CancelledExportTest, ::testing::Values(".dat", ".csv"),
                         [](const auto& info) { return std::string(info.param + 1); });

// ---- lock and note

TEST_F(RecordActionsTest, LockingChangesOnlyTheRecordsThatDiffer) {
  const auto stored = Store({Call("a/1.wav"), Call("a/2.wav", 0, 1), Call("a/3.wav")}, false);
  EXPECT_EQ(SetRecordsLocked(env_, stored, true).changed, (std::vector<std::size_t>{0, 2}));
  for (const auto& r : Stored())
    EXPECT_EQ(r.VIFlag, 1);
  // `stored` still holds the flags from before the first call, and the comparison uses the records
  // as given. Only record 1 is marked as locked there, so only it is changed, although all three
  // rows are locked by now.
  EXPECT_EQ(SetRecordsLocked(env_, stored, false).changed, (std::vector<std::size_t>{1}));
  DropTable();
  const LockOutcome failed = SetRecordsLocked(env_, stored, true);
  EXPECT_TRUE(failed.changed.empty());
  // Record 1 already has the wanted flag and needs no row change, so it cannot fail; records 0 and
  // 2 do.
  EXPECT_EQ(failed.failed, 2);
}

std::string Repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += piece;
  return out;
}

TEST(StoredNoteTextTest, TrimsAndCutsByCharacters) {
  // The limit is 200 characters, not bytes: 注 takes three bytes in UTF-8, so 200 of them are kept
  // as 600 bytes. Trimming comes before cutting: in the last case the two spaces go first, then
  // 199 é and "xyz" make 202 characters, of which the 200th is the x.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {Repeat("a", 300), Repeat("a", 200)},
      {Repeat("注", 200), Repeat("注", 200)},
      {Repeat("注", 201), Repeat("注", 200)},
      {" \t\r\n ", ""},
      {"\x01 note text\r\n", "note text"},
      {"  " + Repeat("é", 199) + "xyz", Repeat("é", 199) + "x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StoredNoteText(c.in), c.out) << c.in;
}

TEST_F(RecordActionsTest, TheNoteIsStoredAsCut) {
  const auto stored = Store({Call("a/1.wav")}, false);
  const NoteOutcome out = UpdateRecordNote(env_, stored[0].ID, "  " + Repeat("b", 300) + "\n");
  EXPECT_TRUE(out.stored);
  // The outcome returns the note as stored, so a caller can show it without reading the row again.
  EXPECT_EQ(out.note, Repeat("b", 200));
  EXPECT_EQ(Stored()[0].CNote, Repeat("b", 200));
  DropTable();
  EXPECT_FALSE(UpdateRecordNote(env_, stored[0].ID, "x").stored);
}

// ---- mail

TEST(MailPlaceholdersTest, EachIsReplacedOnceInOrderWithCase) {
  ACallLogInfo r = Call("a/1.wav");
  r.AgentID = "007";
  r.AgentName = "Bond";
  r.CallerName = "M";
  r.DTMF = "12#";
  r.CNote = "n";
  // Only the first occurrence of a placeholder is filled in; a second one stays in the text as
  // typed.
  EXPECT_EQ(FillMailPlaceholders("%date% and %date%", r, "in"), "2024-05-06 and %date%");
  EXPECT_EQ(FillMailPlaceholders("%DATE% %Date%", r, "in"), "%DATE% %Date%");
  EXPECT_EQ(FillMailPlaceholders("%direction%|%date%|%time%|%line%|%agentid%|%agent%|%cid%|"
                                 "%callername%|%dtmf%|%during%|%comment%",
                                 r, "in"),
            "in|2024-05-06|07:08:09|L1|007|Bond|5551234|M|12#|00:01:02|n");
}

TEST_F(RecordActionsTest, MailDraftOnlyForSendModeZero) {
  home_.Write("Data/a/1.wav", "voice");
  state_.SystemSettings.update([](Settings& s) {
    s.MailParams.SendMode = 0;
    s.MailParams.SubjectTemplate = "%direction% %date% %date%";
    s.MailTemplateLines = {"From %cid%", "", "Line %line%"};
  });
  // The direction text is picked by call type. 9 is no known type and gets the same text as 3.
  const std::map<int, TextId> directions{
      {0, TextId::ColCallInbound}, {1, TextId::ColCallOutbound},    {2, TextId::ColCallMissed},
      {3, TextId::ColCallUnknown}, {4, TextId::ColCalloutNoanswer}, {9, TextId::ColCallUnknown}};
  for (const auto& [type, text] : directions) {
    const auto draft = RecordMailDraft(env_, Call("a/1.wav", type));
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->subject, Text(text) + " 2024-05-06 %date%");
  }
  const auto draft = RecordMailDraft(env_, Call("a/1.wav"));
  // The template lines are joined with a line feed, the empty one kept and none added at the end.
  EXPECT_EQ(draft->body, "From 5551234\n\nLine L1");
  EXPECT_EQ(draft->attachment, Data("a/1.wav"));
  // A missing recording does not prevent the draft; it just has no attachment.
  EXPECT_TRUE(RecordMailDraft(env_, Call("a/none.wav"))->attachment.empty());
  state_.SystemSettings.update([](Settings& s) { s.MailParams.SendMode = 1; });
  EXPECT_FALSE(RecordMailDraft(env_, Call("a/1.wav")));
}

}  // namespace
}  // namespace kelvane::core::records
