// Call records whose insert fails wait in PendingCalls.dat until the
// call-record file takes them again: a real CallLog.dat held by another
// connection's write lock, or placed in a folder that is not there yet.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <soci/soci.h>

#include "core/config/text_format.h"
#include "core/db/call_log_db.h"
#include "core/db/call_log_db_store.h"
#include "core/db/call_log_rows.h"
#include "core/db/pending_call_log.h"
#include "core/db/sqlite_file.h"
#include "core/engine/call_filing.h"
#include "platform/secrets.h"
#include "recorder_rig.h"
#include "stored_call_logs.h"
#include "temp_home.h"

namespace kelvane::core {
namespace {

namespace fs = std::filesystem;

ACallLogInfo Record(int n) {
  ACallLogInfo r;
  r.LineID = "Line " + std::to_string(n);
  r.Chan = n;
  r.StartDate = "2024-05-06";
  r.StartTime = "07:08:0" + std::to_string(n % 10);
  r.DuringTime = "00:00:12";
  r.CallerID = "0755" + std::to_string(n);
  r.WaveFilePath = "20240506/" + std::to_string(n) + "_call.wav";
  r.CNote = "note " + std::to_string(n);
  r.SeqID = "S-" + std::to_string(1000 + n);
  r.TestScore = 1.5;
  return r;
}

std::vector<std::string> SeqIds(const std::vector<ACallLogInfo>& records) {
  std::vector<std::string> ids;
  for (const auto& r : records)
    ids.push_back(r.SeqID);
  return ids;
}

// A store on the home folder's CallLog.dat, made afresh by Restart as a
// restarted program makes it.
class PendingCallsTest : public ::testing::Test {
 protected:
  PendingCallsTest() {
    fs::create_directories(home_.path() / "System");
    Restart();
  }

  void Restart() {
    store_.reset();
    db_ = std::make_unique<CallLogDb>(
        home_.path(), [this] { return settings_; }, secrets_,
        [this](int level, std::string_view text) { OnLog(level, text); });
    store_ = std::make_unique<CallLogDbStore>(
        *db_, PendingCallsReport{[this](int waiting) { kept_.push_back(waiting); },
                                 [this](int stored, int) { stored_.push_back(stored); }});
  }

  // Each failure line finds the record already in the pending file.
  void OnLog(int level, std::string_view text) {
    EXPECT_EQ(level, 4) << text;
    failures_.emplace_back(text);
    pending_at_failure_.push_back(static_cast<int>(test::StoredCallLogs(PendingFile()).size()));
  }

  fs::path CallLogFile() const { return home_.path() / "System" / "CallLog.dat"; }
  fs::path PendingFile() const { return home_.path() / "System" / "PendingCalls.dat"; }

  // Another connection holds the file's write lock until the result goes.
  std::unique_ptr<soci::session> LockCallLog() {
    auto other = OpenSqliteFile(CallLogFile());
    *other << "begin exclusive";
    return other;
  }

  testing::TempHome home_;
  platform::SecretBox secrets_{home_.path() / "secret.key"};
  DbSettings settings_;
  std::vector<std::string> failures_;
  std::vector<int> pending_at_failure_;
  std::vector<int> kept_;
  std::vector<int> stored_;
  std::unique_ptr<CallLogDb> db_;
  std::unique_ptr<CallLogDbStore> store_;
};

TEST_F(PendingCallsTest, ALockedFileKeepsTheRecordsThenTheyAreStoredOnceInOrder) {
  ASSERT_EQ(store_->Insert(Record(1)), 0);
  {
    const auto lock = LockCallLog();
    EXPECT_EQ(store_->Insert(Record(2)), -1);
    EXPECT_EQ(store_->Insert(Record(3)), -1);
    EXPECT_EQ(store_->StorePending(), 0);
  }
  EXPECT_EQ(kept_, (std::vector<int>{1, 2}));
  ASSERT_EQ(failures_.size(), 2u);
  EXPECT_TRUE(failures_[0].starts_with("Insert calllog to database fail(")) << failures_[0];
  EXPECT_EQ(pending_at_failure_, (std::vector<int>{1, 2}));
  const auto kept = test::StoredCallLogs(PendingFile());
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].CNote, "note 3");
  EXPECT_DOUBLE_EQ(kept[1].TestScore, 1.5);

  EXPECT_EQ(store_->StorePending(), 2);
  EXPECT_EQ(store_->StorePending(), 0);
  EXPECT_EQ(stored_, (std::vector<int>{2}));
  EXPECT_EQ(store_->Waiting(), 0);
  EXPECT_EQ(SeqIds(test::StoredCallLogs(CallLogFile())),
            (std::vector<std::string>{"S-1001", "S-1002", "S-1003"}));
  EXPECT_TRUE(test::StoredCallLogs(PendingFile()).empty());
}

// A kept record that the database refuses for good (here a trigger refuses
// its line) stays kept; the records behind it are stored.
TEST_F(PendingCallsTest, ARefusedRecordDoesNotHoldBackTheOthers) {
  ASSERT_EQ(store_->Insert(Record(1)), 0);
  {
    const auto lock = LockCallLog();
    for (int n = 2; n <= 4; ++n)
      EXPECT_EQ(store_->Insert(Record(n)), -1);
  }
  *OpenSqliteFile(CallLogFile()) << "create trigger RefuseLine2 before insert on CallLogTable "
                                    "when new.Chan = 2 begin select raise(abort, 'refused'); end";
  EXPECT_EQ(store_->StorePending(), 2);
  EXPECT_EQ(store_->Waiting(), 1);
  EXPECT_EQ(SeqIds(test::StoredCallLogs(CallLogFile())),
            (std::vector<std::string>{"S-1001", "S-1003", "S-1004"}));
  EXPECT_EQ(SeqIds(test::StoredCallLogs(PendingFile())), (std::vector<std::string>{"S-1002"}));
}

// The calls that end in one tick go in as one batch; when the file cannot
// take it, every record of it waits, in the order they were filed.
TEST_F(PendingCallsTest, AFailedBatchKeepsEveryRecordOfIt) {
  settings_.LocalAccess = false;
  settings_.UserAccessPath = (home_.path() / "Shared" / "CallLog.dat").string();
  CallFiling filing(*store_);
  std::vector<std::string> after;
  {
    const CallFiling::Batch batch(filing);
    for (int n = 1; n <= 3; ++n)
      filing.File(Record(n), [&after](const ACallLogInfo& r) { after.push_back(r.SeqID); });
  }
  EXPECT_EQ(after, (std::vector<std::string>{"S-1001", "S-1002", "S-1003"}));
  EXPECT_EQ(SeqIds(test::StoredCallLogs(PendingFile())), after);
  EXPECT_EQ(store_->Waiting(), 3);

  fs::create_directories(home_.path() / "Shared");
  EXPECT_EQ(store_->StorePending(), 3);
  EXPECT_EQ(SeqIds(test::StoredCallLogs(home_.path() / "Shared" / "CallLog.dat")), after);
}

TEST_F(PendingCallsTest, RecordsKeptByAnEarlierRunAreStoredAfterARestart) {
  ASSERT_EQ(store_->Insert(Record(1)), 0);
  {
    const auto lock = LockCallLog();
    EXPECT_EQ(store_->Insert(Record(2)), -1);
  }
  Restart();
  EXPECT_EQ(store_->Waiting(), 1);
  EXPECT_EQ(store_->StorePending(), 1);
  EXPECT_EQ(SeqIds(test::StoredCallLogs(CallLogFile())),
            (std::vector<std::string>{"S-1001", "S-1002"}));
}

// An insert whose outcome was unknown may have reached the file: the row of
// its session is there already, and the record only leaves the queue.
TEST_F(PendingCallsTest, ARecordWhoseSessionIsStoredAlreadyIsNotDoubled) {
  ASSERT_EQ(store_->Insert(Record(1)), 0);
  ASSERT_EQ(store_->Insert(Record(2)), 0);
  const std::vector<ACallLogInfo> left = {Record(2), Record(3)};
  ASSERT_TRUE(PendingCallLog(PendingFile()).Append(left));
  Restart();
  EXPECT_EQ(store_->StorePending(), 2);
  EXPECT_EQ(SeqIds(test::StoredCallLogs(CallLogFile())),
            (std::vector<std::string>{"S-1001", "S-1002", "S-1003"}));
  EXPECT_TRUE(test::StoredCallLogs(PendingFile()).empty());
}

TEST_F(PendingCallsTest, ANoteForAWaitingRecordGoesWithIt) {
  ASSERT_EQ(store_->Insert(Record(1)), 0);
  {
    const auto lock = LockCallLog();
    EXPECT_EQ(store_->Insert(Record(2)), -1);
  }
  EXPECT_EQ(store_->UpdateNoteBySeqId("S-1002", "late note"), 0);
  EXPECT_EQ(store_->StorePending(), 1);
  const auto rows = test::StoredCallLogs(CallLogFile());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].CNote, "late note");
}

// The recorder reads the records an earlier run kept and stores them from
// its tick, every few seconds while any wait, and logs how many it stored.
TEST(RecorderPendingCalls, KeptRecordsAreStoredFromTheTick) {
  testing::RecorderRig rig;
  std::vector<std::string> log;
  rig.state->logs.SetOnCoreLogLine([&log](const std::string& line) { log.push_back(line); });
  const std::vector<ACallLogInfo> kept = {Record(1), Record(2)};
  ASSERT_TRUE(PendingCallLog(rig.home.path() / "System" / "PendingCalls.dat").Append(kept));
  rig.recorder.reset();
  rig.recorder =
      std::make_unique<Recorder>(*rig.state, rig.secrets,
                                 DeviceLibraries{std::make_unique<testing::FakeDevice>(),
                                                 std::make_unique<testing::FakeMessageLink>(),
                                                 std::make_unique<testing::FakeLiveControl>(),
                                                 std::make_unique<testing::FakeSoundPlayer>()},
                                 rig.clock);
  for (int i = 1; i < Recorder::kPendingRetryTicks; ++i)
    rig.recorder->Tick();
  EXPECT_TRUE(rig.CallRecords().empty());
  rig.recorder->Tick();
  const auto records = rig.CallRecords();
  ASSERT_EQ(records.size(), 2u);
  rig.state->logs.DeliverQueuedLines();
  const auto texts = rig.state->Texts.get();
  const std::string stored =
      FormatText((*texts)[TextId::LogKeptRecordsStored], {std::int64_t{2}, std::int64_t{0}});
  EXPECT_EQ(
      std::count_if(log.begin(), log.end(),
                    [&](const std::string& l) { return l.find(stored) != std::string::npos; }),
      1);
}

}  // namespace
}  // namespace kelvane::core
