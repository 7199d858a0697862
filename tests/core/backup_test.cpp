/*
 * Checks the backup, export and import of call records together with their recordings, using real
 * files and SQLite databases in temporary folders. The fixture pairs a home folder, which holds
 * the live database and the Data recordings, with a separate backup folder; tests fill the home,
 * run one operation through env_, then read both sides back from disk. Much of the checking
 * concerns what must survive: the live database is refused as a target or source, a failed or
 * cancelled run keeps the old file, and no record is flagged or imported wrongly. Expected
 * messages are built from the same text table the operations use, so they don't depend on the
 * language.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <soci/soci.h>

#include "core/backup/all_records_export.h"
#include "core/backup/record_backup.h"
#include "core/backup/record_import.h"
#include "core/config/logs.h"
#include "core/config/text_format.h"
#include "core/db/call_log_db.h"
#include "core/db/call_log_file.h"
#include "core/db/call_log_schema.h"
#include "core/db/sqlite_file.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "stored_call_logs.h"
#include "temp_home.h"

namespace kelvane::core::backup {
namespace {

namespace fs = std::filesystem;
using records::ActionLogLine;
using records::OverwriteAnswer;

// Line, start and duration are the same for each call made here, so records differ only by path
// and type unless a test changes more.
ACallLogInfo Call(std::string wave, int call_type = call_type::kIncoming) {
  ACallLogInfo r;
  r.LineID = "L1";
  r.Chan = 1;
  r.StartDate = "2025-03-04";
  r.StartTime = "05:06:07";
  r.DuringTime = "00:01:02";
  r.WaveFilePath = std::move(wave);
  r.CallType = call_type;
  return r;
}

// A home folder with its state, its embedded call-record database and a
// backup folder beside it.
class BackupTest : public ::testing::Test {
 protected:
  // The database gets default settings, with which its records go to the embedded file at
  // CallLogDbPath. That file appears only once a record is stored, which the test without a
  // database relies on.
  BackupTest()
      : secrets_(home_.path() / "secret.key"),
        state_(home_.path(), secrets_, clock_),
        db_(home_.path(), [] { return DbSettings{}; }, secrets_, {}),
        env_{state_, db_, clock_} {
    state_.InitGlobals();
    // Written after InitGlobals, so the files hold exactly this text when a backup copies them.
    // Writing them also creates the System folder that some paths in the tests pass through.
    home_.Write("System/linepro.ini", "[Line1]\nLineID=front desk\n");
    home_.Write("System/system.ini", "[CommonInfo]\nShowLangSelAtStart=0\n");
  }

  // Stores the records, with a recording under Data for each.
  std::vector<ACallLogInfo> Store(const std::vector<ACallLogInfo>& records) {
    // Each record gets a recording, whatever its call type. A file absent from the backup is
    // therefore one the backup left out, not one that was never there.
    for (const auto& r : records) {
      EXPECT_EQ(db_.InsertCallLog(r), 0);
      home_.Write("Data/" + r.WaveFilePath, "voice of " + r.WaveFilePath);
    }
    return Stored();
  }
  // Reads the database file itself rather than asking db_, so the tests see what has reached the
  // disk. Several tests rely on the rows coming back in the order they were inserted.
  std::vector<ACallLogInfo> Stored() { return test::StoredCallLogs(db_.CallLogDbPath()); }
  std::string Text(TextId id) { return (*state_.Texts.get())[id]; }
  std::string LastBackupDate() { return state_.SystemSettings.get()->BackupInfo.LastBackupDate; }
  // The date as saved in system.ini, to compare with the one held in memory by the settings.
  std::string IniLastBackupDate() {
    return platform::IniFile(state_.SystemIniPath()).read_string("BackupInfo", "LastBackupDate");
  }

  testing::TempHome home_;
  testing::TempHome backup_{"kelvane-backup"};
  platform::ManualClock clock_{0, std::chrono::system_clock::now()};
  platform::SecretBox secrets_;
  CoreState state_;
  CallLogDb db_;
  records::RecordActionEnv env_;
};

// ---- the backup folder

struct FolderCase {
  // Selects the path that the test builds, because the temporary folders don't exist yet when the
  // cases are listed.
  const char* name;
  // No value means that the folder is accepted.
  std::optional<TextId> problem;
};

class BackupFolderTest : public BackupTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(BackupFolderTest, TheHomeFolderIsRefusedUnderAnySpelling) {
  const fs::path home = home_.path();
  fs::create_symlink(home, backup_.path() / "link-to-home");
  const std::string name = GetParam().name;
  std::string folder;
  // Blanks alone count as no path given.
  if (name == "empty") folder = "  ";
  if (name == "missing") folder = (backup_.path() / "nowhere").string();
  if (name == "home") folder = home.string();
  if (name == "trailing slash") folder = home.string() + "/";
  // Goes down into System and back up, which ends in the home folder again.
  if (name == "dot and dot-dot") folder = (home / "System" / ".." / ".").string();
  if (name == "symlink") folder = (backup_.path() / "link-to-home").string();
  // Backslashes count as separators on this platform too, so this also leads back to the home
  // folder.
  if (name == "backslashes") folder = home.string() + "\\System\\..";
  if (name == "other folder") folder = backup_.path().string();
  EXPECT_EQ(BackupFolderProblem(folder, home), GetParam().problem) << name;
}

INSTANTIATE_TEST_SUITE_P(Spellings, BackupFolderTest,
                         ::testing::Values(FolderCase{"empty", TextId::LogNoBackupPath},
                                           FolderCase{"missing", TextId::LogBackupPathNotExist},
                                           FolderCase{"home", TextId::LogBackupPathError},
                                           FolderCase{"trailing slash", TextId::LogBackupPathError},
                                           FolderCase{"dot and dot-dot",
                                                      TextId::LogBackupPathError},
                                           FolderCase{"symlink", TextId::LogBackupPathError},
                                           FolderCase{"backslashes", TextId::LogBackupPathError},
                                           FolderCase{"other folder", std::nullopt}));

// ---- backup

TEST_F(BackupTest, EveryRecordIsAppendedButOnlyAnsweredCallsHaveTheirRecordingCopied) {
  // One record for each call type from 0 to 4. Only types 0 and 1 get their recordings copied,
  // while all five records are appended.
  Store({Call("20250304/in.wav", 0), Call("20250304/out.wav", 1), Call("20250304/missed.wav", 2),
         Call("20250304/unknown.wav", 3), Call("x/channel7/20250304/noanswer.wav", 4)});
  std::vector<std::size_t> progress;
  const BackupOutcome out = BackupRecords(env_, backup_.path(),
                                          {[&](std::size_t done, std::size_t total) {
                                             // The total covers all records, including those
                                             // without a recording to copy.
                                             EXPECT_EQ(total, 5u);
                                             progress.push_back(done);
                                           },
                                           {}});
  EXPECT_FALSE(out.failed);
  EXPECT_EQ(out.count, 5);
  EXPECT_EQ(progress, (std::vector<std::size_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(backup_.Read("Data/20250304/in.wav"), "voice of 20250304/in.wav");
  EXPECT_EQ(backup_.Read("Data/20250304/out.wav"), "voice of 20250304/out.wav");
  for (const char* name : {"missed.wav", "unknown.wav", "noanswer.wav"})
    EXPECT_FALSE(fs::exists(backup_.path() / "Data/20250304" / name)) << name;
  const auto appended = test::StoredCallLogs(backup_.path() / "System/CallLog.dat");
  ASSERT_EQ(appended.size(), 5u);
  // The record keeps its stored path unchanged, even where no recording was copied for it.
  EXPECT_EQ(appended[4].WaveFilePath, "x/channel7/20250304/noanswer.wav");
  // The flag means that the record was backed up; calls whose recording was left out get it as
  // well.
  for (const ACallLogInfo& r : Stored())
    EXPECT_EQ(r.BackUpFlag, 1) << r.WaveFilePath;
  EXPECT_EQ(backup_.Read("System/linepro.ini"), home_.Read("System/linepro.ini"));
  // The copy has no backup date, while the original has one by now: the file is copied before the
  // date is stamped.
  EXPECT_EQ(backup_.Read("System/system.ini"), "[CommonInfo]\nShowLangSelAtStart=0\n");
  EXPECT_TRUE(std::regex_match(LastBackupDate(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
      << LastBackupDate();
  EXPECT_EQ(IniLastBackupDate(), LastBackupDate());
  // The end line stands alone, so leaving out a recording because of its call type is not logged
  // as a failure.
  EXPECT_EQ(out.log, (std::vector<ActionLogLine>{
                         {FormatText(Text(TextId::LogBackupEnd), {std::int64_t{5}}), kLogAlert}}));

  // A second run finds nothing left to back up, and appends nothing.
  EXPECT_EQ(db_.CountCallLogs(true, false), 0);
  EXPECT_EQ(BackupRecords(env_, backup_.path()).count, 0);
  EXPECT_EQ(test::StoredCallLogs(backup_.path() / "System/CallLog.dat").size(), 5u);
}

TEST_F(BackupTest, StoredPathsThatLeaveTheirFolderAreLoggedAsFailedCopies) {
  // This file exists one level above Data, so a path that climbs out of the recording folder would
  // find something to copy.
  home_.Write("x.wav", "outside the recording folders");
  Store({Call("day/ok.wav")});
  // Parent steps with either separator, an absolute path, and a folder name ending in two dots.
  // They are inserted directly, since Store would also write a recording at each of these paths.
  for (const char* stored : {"..\\..\\x.wav", "../x.wav", "/etc/hostname", "abcdefg../x.wav"})
    ASSERT_EQ(db_.InsertCallLog(Call(stored)), 0);
  const BackupOutcome out = BackupRecords(env_, backup_.path());
  EXPECT_FALSE(out.failed);
  // A failed copy doesn't fail the backup: the four records still count, together with the good
  // one.
  EXPECT_EQ(out.count, 5);
  // Four copy errors and the end line.
  ASSERT_EQ(out.log.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(out.log[i].level, kLogError);
  // The message names the file alone, without the folders of the stored path.
  EXPECT_EQ(out.log[0].text, FormatText(Text(TextId::LogCopyFileFail), {"x.wav"}));
  EXPECT_EQ(out.log[2].text, FormatText(Text(TextId::LogCopyFileFail), {"hostname"}));
  // Nothing was written outside the backup's own folders.
  EXPECT_FALSE(fs::exists(backup_.path().parent_path() / "x.wav"));
  EXPECT_FALSE(fs::exists(backup_.path() / "x.wav"));
  EXPECT_EQ(test::StoredCallLogs(backup_.path() / "System/CallLog.dat").size(), 5u);
  EXPECT_EQ(backup_.Read("Data/day/ok.wav"), "voice of day/ok.wav");
}

TEST_F(BackupTest, ARecordingThatIsItsOwnBackupCopyIsLeftAlone) {
  // The backup's Data folder is also a recording folder.
  backup_.Write("Data/20250304/a.wav", "the only copy");
  {
    // RecordDirs is shared state and is changed under its lock. With this folder in the list,
    // source and target of the copy are the same file, and a copy that first empties its target
    // would destroy the recording.
    std::lock_guard lock(state_.RecordDirsLock);
    state_.RecordDirs = {(backup_.path() / "Data").string()};
  }
  // Store would put a second recording under the home's Data folder, and the copy in the backup
  // would no longer be the only one.
  ASSERT_EQ(db_.InsertCallLog(Call("20250304/a.wav")), 0);
  const BackupOutcome out = BackupRecords(env_, backup_.path());
  EXPECT_EQ(out.count, 1);
  EXPECT_EQ(backup_.Read("Data/20250304/a.wav"), "the only copy");
  EXPECT_EQ(out.log.size(), 1u);  // the end line only
}

TEST_F(BackupTest, ARecordStoredDuringTheBackupStaysUnflagged) {
  Store({Call("d/1.wav"), Call("d/2.wav"), Call("d/3.wav")});
  bool inserted = false;
  const BackupOutcome out = BackupRecords(env_, backup_.path(),
                                          {[&](std::size_t, std::size_t) {
                                             // Progress is reported for each record, but only the
                                             // first report inserts; otherwise three new records
                                             // would appear.
                                             if (inserted) return;
                                             inserted = true;
                                             EXPECT_EQ(db_.InsertCallLog(Call("d/new.wav")), 0);
                                           },
                                           {}});
  // The set of records is fixed before the first report, so the newcomer is neither counted nor
  // appended. It must also stay unflagged, or no later backup would pick it up.
  EXPECT_EQ(out.count, 3);
  const auto stored = Stored();
  ASSERT_EQ(stored.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(stored[i].BackUpFlag, 1);
  EXPECT_EQ(stored[3].WaveFilePath, "d/new.wav");
  EXPECT_EQ(stored[3].BackUpFlag, 0);
  EXPECT_EQ(test::StoredCallLogs(backup_.path() / "System/CallLog.dat").size(), 3u);
  // With these arguments the count covers the records not yet backed up, here just the new one.
  EXPECT_EQ(db_.CountCallLogs(true, false), 1);
}

TEST_F(BackupTest, NoDatabaseIsAFailureAndStampsNoDate) {
  // Guards the precondition: nothing has been stored, so there is no database file.
  ASSERT_FALSE(fs::exists(db_.CallLogDbPath()));
  const BackupOutcome out = BackupRecords(env_, backup_.path());
  EXPECT_TRUE(out.failed);
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(out.summary, FormatText(Text(TextId::LogBackupFail), {std::int64_t{0}}));
  EXPECT_EQ(out.log.back(), (ActionLogLine{out.summary, kLogError}));
  // A date here would claim a backup that never took place. It must be missing in memory and in
  // the file alike.
  EXPECT_EQ(LastBackupDate(), "");
  EXPECT_EQ(IniLastBackupDate(), "");
  EXPECT_FALSE(fs::exists(backup_.path() / "System/CallLog.dat"));
}

TEST_F(BackupTest, AFolderThatCannotBeMadeStopsTheBackup) {
  // A plain file with the name of the needed folder keeps that folder from being created.
  backup_.Write("System", "a file where the folder belongs");
  Store({Call("d/1.wav")});
  const BackupOutcome out = BackupRecords(env_, backup_.path());
  EXPECT_EQ(out.error, "Cannot create " + (backup_.path() / "System").string());
  EXPECT_EQ(out.count, 0);
  // The record stays unflagged, so the next backup still takes it.
  EXPECT_EQ(Stored().at(0).BackUpFlag, 0);
}

// ---- export of all recordings

TEST_F(BackupTest, ExportingRecordingsWithYesToAllLosesNothing) {
  // The second call is a missed one, which leaves three recordings to export.
  Store({Call("d/1.wav"), Call("d/2.wav", 2), Call("d/3.wav", 1), Call("d/4.wav")});
  const fs::path target = backup_.path() / "export";
  // Two of the three targets exist already. The first one brings up the question, and the answer
  // also covers the other, hence a single call.
  backup_.Write("export/d/1.wav", "older export");
  backup_.Write("export/d/4.wav", "older export");
  int asked = 0;
  const auto yes_to_all = [&](const fs::path&, const std::string&) {
    ++asked;
    return OverwriteAnswer::kYesToAll;
  };
  const AllRecordingsExportOutcome out = ExportAllRecordings(env_, target, yes_to_all);
  EXPECT_FALSE(out.failed);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(out.copy.ok, 3);
  EXPECT_EQ(out.copy.failed, 0);
  for (const char* f : {"d/1.wav", "d/3.wav", "d/4.wav"})
    EXPECT_EQ(backup_.Read(fs::path("export") / f), std::string("voice of ") + f);
  EXPECT_FALSE(fs::exists(target / "d/2.wav"));  // a missed call
  EXPECT_EQ(out.copy.log.back(),
            (ActionLogLine{FormatText(Text(TextId::LogExportFilesEnd1), {std::int64_t{3}}),
                           kLogWarning}));

  // Into the recording folder itself: every target is its source, kept as it is.
  const AllRecordingsExportOutcome again =
      ExportAllRecordings(env_, home_.path() / "Data", yes_to_all);
  // Copying a file onto itself is refused and counted as failed, even after a yes to all; the
  // recordings keep their content.
  EXPECT_EQ(again.copy.ok, 0);
  EXPECT_EQ(again.copy.failed, 3);
  for (const char* f : {"d/1.wav", "d/3.wav", "d/4.wav"})
    EXPECT_EQ(home_.Read(fs::path("Data") / f), std::string("voice of ") + f);
}

TEST_F(BackupTest, ExportingRecordingsWithoutRecordedCallsFails) {
  // A missed call has no recording to export, so nothing is left to do, which is reported as a
  // failure rather than an empty success.
  Store({Call("d/1.wav", 2)});
  EXPECT_TRUE(ExportAllRecordings(env_, backup_.path(), {}).failed);
}

// ---- export of all records

TEST_F(BackupTest, ExportOfAllRecordsRefusesTheConfiguredDatabaseUnderAnySpelling) {
  Store({Call("d/1.wav"), Call("d/2.wav")});
  const fs::path live = db_.CallLogDbPath();
  fs::create_symlink(live, backup_.path() / "link.dat");
  // A hard link is a second name for the same file. Resolving the path doesn't reveal it; it takes
  // a comparison of the files themselves.
  fs::create_hard_link(live, backup_.path() / "hard.DAT");
  for (const fs::path& target : {live, live.parent_path() / "." / "CallLog.dat",
                                 live.parent_path() / ".." / "System" / "CallLog.dat",
                                 backup_.path() / "link.dat", backup_.path() / "hard.DAT"}) {
    // The refusal has to come before the overwrite question, since no answer may allow the live
    // database to be replaced.
    bool asked = false;
    const auto out = ExportAllRecords(env_, target, {}, [&](const std::string&) {
      asked = true;
      return true;
    });
    EXPECT_EQ(out.result, AllRecordsExportOutcome::Result::kRefused) << target;
    EXPECT_FALSE(asked);
  }
  EXPECT_EQ(Stored().size(), 2u);
}

TEST_F(BackupTest, ExportOfAllRecordsPicksTheWriterByExtensionInAnyCase) {
  Store({Call("d/1.wav"), Call("d/2.wav")});
  const fs::path dat = backup_.path() / "all.DAT";
  const fs::path text = backup_.path() / "all.csv";
  // One column: its number, its heading, and the function that gives the text of a cell.
  CallTextColumns columns{{0}, {"Wave"}, [](int, const ACallLogInfo& r) { return r.WaveFilePath; }};
  // The empty callback is enough here because the target doesn't exist and there is nothing to
  // ask.
  EXPECT_EQ(ExportAllRecords(env_, dat, columns, {}).result,
            AllRecordsExportOutcome::Result::kDone);
  EXPECT_EQ(test::StoredCallLogs(dat).size(), 2u);
  EXPECT_EQ(ExportAllRecords(env_, text, columns, {}).result,
            AllRecordsExportOutcome::Result::kDone);
  // The text file starts with the headings, and each line ends in CR LF.
  EXPECT_EQ(backup_.Read("all.csv"), "Wave\r\nd/1.wav\r\nd/2.wav\r\n");
  // An existing target is replaced only when the user agrees.
  std::string question;
  const auto no = [&](const std::string& q) {
    question = q;
    return false;
  };
  // The extension selects the writer: the upper-case DAT gave a database above, csv gives text.
  EXPECT_EQ(ExportAllRecords(env_, text, columns, no).result,
            AllRecordsExportOutcome::Result::kDeclined);
  EXPECT_EQ(question, FormatText(Text(TextId::LogConfirmOverwrite), {text.string()}));
  ASSERT_EQ(db_.InsertCallLog(Call("d/3.wav")), 0);
  EXPECT_EQ(ExportAllRecords(env_, dat, columns, [](const std::string&) { return true; }).result,
            AllRecordsExportOutcome::Result::kDone);
  EXPECT_EQ(test::StoredCallLogs(dat).size(), 3u);  // replaced, not appended to
}

// The file the user agreed to replace stays whole until the new one is
// complete: a cancel or a failure part-way leaves it as it was, and nothing
// else beside it.
TEST_F(BackupTest, ExportOfAllRecordsOverAnExistingFileKeepsItUntilTheNewOneIsComplete) {
  std::vector<ACallLogInfo> many;
  for (int i = 0; i < 3; ++i)
    many.push_back(Call("d/" + std::to_string(i) + ".wav"));
  Store(many);
  CallTextColumns columns{{0}, {"Wave"}, [](int, const ACallLogInfo& r) { return r.WaveFilePath; }};
  const auto yes = [](const std::string&) { return true; };
  // One pass for each writer, text and database, since both must protect the old file.
  for (const char* name : {"old.csv", "old.dat"}) {
    SCOPED_TRACE(name);
    const fs::path target = backup_.path() / name;
    // Plain text under either name, so the smallest write to the old file would show in the
    // comparison.
    backup_.Write(name, "the export of last week");
    std::stop_source stop;
    // The stop is requested once the first of three records is done, so the cancel arrives in the
    // middle of the export.
    const records::ActionProgress cancel_after_one{[&stop](std::size_t done, std::size_t) {
                                                     if (done >= 1) stop.request_stop();
                                                   },
                                                   stop.get_token()};
    EXPECT_EQ(ExportAllRecords(env_, target, columns, yes, cancel_after_one).result,
              AllRecordsExportOutcome::Result::kCancelled);
    EXPECT_EQ(backup_.Read(name), "the export of last week");

    // The database is away: the export fails, the old file stays.
    fs::rename(db_.CallLogDbPath(), home_.path() / "away.dat");
    EXPECT_EQ(ExportAllRecords(env_, target, columns, yes).result,
              AllRecordsExportOutcome::Result::kFailed);
    EXPECT_EQ(backup_.Read(name), "the export of last week");
    // The database must be back before the next pass, which exports from it again.
    fs::rename(home_.path() / "away.dat", db_.CallLogDbPath());

    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(backup_.path()))
      beside.push_back(entry.path().filename().string());
    // The listing holds the target alone, so neither the cancelled nor the failed run left a
    // partial file behind.
    EXPECT_EQ(beside, std::vector<std::string>{name});
    // Removed so that the next pass finds only its own file in the folder.
    fs::remove(target);
  }
}

// ---- import

fs::path MakeCallLogFile(const fs::path& file, const std::vector<ACallLogInfo>& records) {
  // With no records to insert, the table is created explicitly, which gives a readable file whose
  // table has no rows.
  if (records.empty()) {
    const auto ddl = CallLogTableDdl(SqlDialect(SqlDialect::Kind::SQLite));
    // The views only point into the strings of ddl, which therefore has to live until the database
    // is created.
    const std::vector<std::string_view> views(ddl.begin(), ddl.end());
    EXPECT_TRUE(CreateSqliteDatabase(file, views));
    return file;
  }
  CallLogFiles files;
  EXPECT_EQ(files.InsertCallLogsAccess(records, file), 0);
  return file;
}

TEST_F(BackupTest, ImportKeepsFlagsNotesAndRelativePaths) {
  // One live record comes first, so the imported rows start at index 1.
  Store({Call("d/live.wav")});
  // Backslashes and the parent step must arrive exactly as stored; import doesn't rewrite paths.
  ACallLogInfo kept = Call("..\\day\\kept.wav", 1);
  kept.BackUpFlag = 1;
  kept.VIFlag = 1;
  kept.CNote = "call back on Monday";
  std::vector<ACallLogInfo> records{kept};
  for (int i = 0; i < 2500; ++i)
    records.push_back(Call("d/" + std::to_string(i) + ".wav"));
  const fs::path file = MakeCallLogFile(backup_.path() / "other.dat", records);
  std::vector<std::size_t> progress;
  const ImportOutcome out = ImportRecordsFrom(
      env_, file, {[&](std::size_t done, std::size_t) { progress.push_back(done); }, {}});
  EXPECT_EQ(out.result, ImportOutcome::Result::kDone);
  EXPECT_EQ(out.imported, 2501);
  // Records go in by batches of 1000 with a report after each: two full batches and a rest of 501.
  EXPECT_EQ(progress, (std::vector<std::size_t>{1000, 2000, 2501}));
  EXPECT_EQ(out.summary, FormatText(Text(TextId::LogImportRecordsEnd), {std::int64_t{2501}}));
  const auto stored = Stored();
  ASSERT_EQ(stored.size(), 2502u);
  EXPECT_EQ(stored[1].WaveFilePath, kept.WaveFilePath);
  EXPECT_EQ(stored[1].BackUpFlag, 1);
  EXPECT_EQ(stored[1].VIFlag, 1);
  EXPECT_EQ(stored[1].CNote, kept.CNote);
  EXPECT_EQ(stored[1].CallType, 1);
}

// Each record goes in once: a second import of the same file adds none,
// and an import that failed part-way is completed by trying again.
TEST_F(BackupTest, ImportAddsNoRecordTheDatabaseHoldsAlready) {
  Store({Call("d/live.wav")});
  std::vector<ACallLogInfo> records;
  for (int i = 0; i < 2500; ++i) {
    ACallLogInfo r = Call("d/" + std::to_string(i) + ".wav");
    // A session of its own for each record makes it easy to aim the trigger at one row and to vary
    // one field at a time.
    r.SeqID = "S" + std::to_string(i);
    records.push_back(r);
  }
  // Records that differ from a stored one only in the session, the line or
  // the start are other records; the same record twice in the file is one.
  ACallLogInfo other_session = records[0];
  other_session.SeqID = "S0b";
  ACallLogInfo other_line = records[0];
  other_line.Chan = 2;
  ACallLogInfo other_start = records[0];
  other_start.StartTime = "05:06:08";
  // The file now holds 2504 records, of which 2503 are different: 2500, the three variants, and a
  // repeat of the second.
  records.insert(records.end(), {other_session, other_line, other_start, records[1]});
  const fs::path file = MakeCallLogFile(backup_.path() / "other.dat", records);

  // The database refuses the second batch: the first stays in.
  {
    // The block closes this connection before the import opens the database.
    auto live = OpenSqliteFile(db_.CallLogDbPath());
    ASSERT_TRUE(live);
    *live << "create trigger refuse before insert on CallLogTable when new.SeqID = 'S1500' "
             "begin select raise(abort, 'refused'); end";
  }
  const ImportOutcome failed = ImportRecordsFrom(env_, file);
  EXPECT_EQ(failed.result, ImportOutcome::Result::kInsertFailed);
  // S1500 lies in the second batch, records 1000 to 1999. Its refusal undoes that whole batch,
  // including the 500 rows ahead of it, and the import stops there.
  EXPECT_EQ(failed.imported, 1000);
  ASSERT_EQ(Stored().size(), 1001u);
  {
    auto live = OpenSqliteFile(db_.CallLogDbPath());
    ASSERT_TRUE(live);
    *live << "drop trigger refuse";
  }

  const ImportOutcome again = ImportRecordsFrom(env_, file);
  EXPECT_EQ(again.result, ImportOutcome::Result::kDone);
  // Of the 2503 different records 1000 were in already, which leaves 1503. Skipped are those 1000
  // and the repeated one, 1001 in all.
  EXPECT_EQ(again.imported, 1503);
  EXPECT_EQ(again.already, 1001);
  EXPECT_EQ(again.summary, FormatText(Text(TextId::LogImportRecordsSkipped),
                                      {std::int64_t{1503}, std::int64_t{1001}}));
  // The live record and the 2503 imported ones.
  EXPECT_EQ(Stored().size(), 2504u);

  const ImportOutcome third = ImportRecordsFrom(env_, file);
  EXPECT_EQ(third.imported, 0);
  // Now each of the 2504 records in the file is skipped, the repeat included. That it equals the
  // number of stored rows is a coincidence.
  EXPECT_EQ(third.already, 2504);
  EXPECT_EQ(Stored().size(), 2504u);
}

TEST_F(BackupTest, ImportOfAnEmptyTableReportsNone) {
  Store({Call("d/live.wav")});
  const ImportOutcome out =
      ImportRecordsFrom(env_, MakeCallLogFile(backup_.path() / "empty.dat", {}));
  // A readable file with nothing in it is a success with a count of zero, unlike a damaged one.
  EXPECT_EQ(out.result, ImportOutcome::Result::kDone);
  EXPECT_EQ(out.imported, 0);
  EXPECT_EQ(out.summary, FormatText(Text(TextId::LogImportRecordsEnd), {std::int64_t{0}}));
  EXPECT_EQ(Stored().size(), 1u);
}

TEST_F(BackupTest, ImportOfTheLiveDatabaseIsRefused) {
  Store({Call("d/1.wav")});
  // The link tests that the files are compared, not their names; otherwise the database would be
  // read and written at once.
  fs::create_symlink(db_.CallLogDbPath(), backup_.path() / "link.dat");
  for (const fs::path& file : {db_.CallLogDbPath(), backup_.path() / "link.dat"}) {
    const ImportOutcome out = ImportRecordsFrom(env_, file);
    EXPECT_EQ(out.result, ImportOutcome::Result::kLiveDatabase) << file;
    EXPECT_EQ(out.summary, Text(TextId::LogDestPathInvalid));
  }
  EXPECT_EQ(Stored().size(), 1u);
}

TEST_F(BackupTest, ADamagedOrForeignFileImportsNothing) {
  Store({Call("d/live.wav")});
  std::vector<ACallLogInfo> many;
  // 3000 records make several batches, so an import that stored while it was still reading would
  // leave some rows behind.
  for (int i = 0; i < 3000; ++i)
    many.push_back(Call("d/" + std::to_string(i) + ".wav"));
  const fs::path damaged = MakeCallLogFile(backup_.path() / "damaged.dat", many);
  {
    // Pages in the middle of the table overwritten.
    std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
    // Damage in the middle leaves the start of the file readable, so the fault shows only part-way
    // through the table.
    f.seekp(static_cast<std::streamoff>(fs::file_size(damaged) / 2));
    const std::string junk(16384, '\x5a');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  backup_.Write("text.dat", "not a database at all");
  const fs::path no_table = backup_.path() / "no_table.dat";
  // A sound database, but without the call record table.
  ASSERT_TRUE(CreateSqliteDatabase(no_table, std::vector<std::string_view>{"create table T (x)"}));
  for (const fs::path& file : {damaged, backup_.path() / "text.dat", no_table}) {
    const ImportOutcome out = ImportRecordsFrom(env_, file);
    EXPECT_EQ(out.result, ImportOutcome::Result::kUnreadable) << file;
    // Nothing is imported even from the damaged file whose first pages are good: the file must
    // prove readable before the first row is stored.
    EXPECT_EQ(out.imported, 0);
    EXPECT_EQ(out.summary, FormatText(Text(TextId::LogImportFileDamaged), {file.string()}));
  }
  EXPECT_EQ(Stored().size(), 1u);
}

}  // namespace
}  // namespace kelvane::core::backup
