// Call records filed in batches: one commit for the calls of a tick, the
// steps that follow a record only after it, a fallback when a batch fails.
#include "core/engine/call_filing.h"

#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/logs.h"
#include "core/engine/device_startup.h"
#include "memory_call_log_store.h"
#include "pump_fixture.h"

namespace kelvane::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::MemoryCallLogStore;
using testing::PumpTest;
using Paths = std::vector<std::string>;

// Only the path is set, as it is all these tests need to tell records apart.
ACallLogInfo Record(const std::string& path) {
  ACallLogInfo r;
  r.WaveFilePath = path;
  return r;
}

// Runs the filing against a store in memory. The journal notes the steps in the order they ran and
// the rows present at that moment, which shows whether a step ran too early.
class CallFilingTest : public ::testing::Test {
 protected:
  // Files a record whose step notes its path and the rows stored by then.
  void File(const std::string& path) {
    filing_.File(Record(path), [this](const ACallLogInfo& r) { Note(r.WaveFilePath); });
  }
  void Note(const std::string& what) {
    // For example, "a@2" says that the step of a ran when two rows were stored.
    journal_.push_back(what + "@" + std::to_string(store_.rows.size()));
  }
  Paths StoredPaths() const {
    Paths paths;
    for (const auto& row : store_.rows)
      paths.push_back(row.WaveFilePath);
    return paths;
  }

  MemoryCallLogStore store_;
  CallFiling filing_{store_};
  Paths journal_;
};

TEST_F(CallFilingTest, WithoutABatchEachRecordIsStoredAtOnce) {
  File("a");
  File("b");
  EXPECT_EQ(journal_, (Paths{"a@1", "b@2"}));
  // Outside a batch the single insert is used, not a batch of one.
  EXPECT_TRUE(store_.batches.empty());
}

TEST_F(CallFilingTest, ABatchStoresItsRecordsTogetherThenRunsTheStepsInOrder) {
  {
    CallFiling::Batch outer(filing_);
    File("a");
    filing_.Then([this] { Note("told"); });
    {
      CallFiling::Batch inner(filing_);
      File("b");
    }
    EXPECT_TRUE(store_.rows.empty());  // the inner batch joined the outer one
    EXPECT_TRUE(journal_.empty());
  }
  EXPECT_EQ(store_.batches, std::vector<std::size_t>{2});
  // Both rows are in before the first step runs, hence 2 in each entry. The steps keep their
  // filing order, with the plain step between the two records.
  EXPECT_EQ(journal_, (Paths{"a@2", "told@2", "b@2"}));
}

TEST_F(CallFilingTest, StepsWithNothingWaitingRunAtOnceAndWhatStepsFileIsStoredToo) {
  {
    CallFiling::Batch batch(filing_);
    // No record is waiting, so the step has nothing to follow and runs at once, even though a
    // batch is open.
    filing_.Then([this] { Note("told"); });
    EXPECT_EQ(journal_, Paths{"told@0"});
    // The step of a runs while the batch is closing and files b. That record must be stored too,
    // not left waiting for a batch that is over.
    filing_.File(Record("a"), [this](const ACallLogInfo&) { File("b"); });
  }
  EXPECT_EQ(StoredPaths(), (Paths{"a", "b"}));
  EXPECT_EQ(journal_, (Paths{"told@0", "b@2"}));
}

TEST_F(CallFilingTest, StoreWaitingStoresWhatWaitsBeforeTheBatchCloses) {
  CallFiling::Batch batch(filing_);
  File("a");
  filing_.StoreWaiting();
  // Checked while the batch is still open, so the row and its step come from StoreWaiting and not
  // from the closing.
  EXPECT_EQ(journal_, Paths{"a@1"});
}

TEST_F(CallFilingTest, AnotherThreadsRecordIsStoredAtOnce) {
  CallFiling::Batch batch(filing_);
  File("mine");
  std::thread other([this] {
    // A batch belongs to the thread that opened it. This one neither joins it nor waits for it, so
    // the record is stored at once.
    CallFiling::Batch its(filing_);  // no batch while this thread holds one
    filing_.File(Record("other"), {});
  });
  other.join();
  // The first record is still waiting for the open batch of this thread.
  EXPECT_EQ(StoredPaths(), Paths{"other"});
}

struct FailureCase {
  std::string name;
  // Makes the batch insert fail whatever the records are; the single inserts still work.
  bool batches_fail;
  // Paths the store refuses. One of them is enough to fail the batch and is then refused again on
  // its own.
  std::set<std::string> refused;
  Paths stored;
  Paths failed;  // single inserts that failed, each reported by the store
};

// GoogleTest finds this by its name and prints the case by its title instead of its bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

class CallFilingFailureTest : public CallFilingTest,
                              public ::testing::WithParamInterface<FailureCase> {};

// A failed batch leaves nothing stored; the records then go in one by one,
// and every record's step runs, whether its row was stored or not.
TEST_P(CallFilingFailureTest, FailedBatchFallsBackToSingleInserts) {
  const FailureCase& c = GetParam();
  store_.batches_fail = c.batches_fail;
  store_.refused = c.refused;
  {
    CallFiling::Batch batch(filing_);
    for (const char* path : {"a", "b", "c"})
      File(path);
  }
  EXPECT_EQ(StoredPaths(), c.stored);
  EXPECT_EQ(store_.failed, c.failed);
  const std::string n = std::to_string(c.stored.size());
  // The steps wait until the fallback has gone through all records, so each sees the final count.
  // With b refused that gives a@2, b@2 and c@2.
  EXPECT_EQ(journal_, (Paths{"a@" + n, "b@" + n, "c@" + n}));
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallFilingFailureTest,
    ::testing::Values(FailureCase{"Committed", false, {}, {"a", "b", "c"}, {}},
                      FailureCase{"BatchFailsRecordsDoNot", true, {}, {"a", "b", "c"}, {}},
                      FailureCase{"OneRecordRefused", false, {"b"}, {"a", "c"}, {"b"}}),
    [](const auto& info) { return info.param.name; });

// The engine's routines on the scripted device, every line recording.
class FilingTickTest : public PumpTest {
 protected:
  FilingTickTest() {
    Settings([](core::Settings& s) {
      s.RecLog.Enable = true;
      s.PlayAtStart.MntAtRecStart = true;
    });
    Pump({{kEvMonitorOffHook, 0, 0},
          {kEvMonitorOffHook, 1, 0},
          {kEvMonitorOffHook, 2, 0},
          {kEvMonitorOffHook, 3, 0}});
    for (int c = 0; c < 4; ++c)
      TouchRecording(c);
    Advance(10s);
    // Drops the notices from the start of the calls, so the tests see only those from their end.
    activity_.clear();
  }

  // The record log's lines without its header.
  std::vector<std::string> RecordLogLines() {
    std::vector<std::string> lines;
    std::error_code ec;
    // With the error code, a missing folder gives an empty range instead of an exception: no log
    // yet means no lines.
    for (const auto& entry : fs::directory_iterator(home_.path() / "RecLogs", ec)) {
      if (entry.path().filename().string().find("RecLogs") == std::string::npos) continue;
      std::istringstream in(home_.Read(fs::relative(entry.path(), home_.path())));
      for (std::string line; std::getline(in, line);) {
        // getline leaves the CR of a CR LF line end, which would spoil the comparison with the
        // header.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line != Logs::kRecordLogHeader) lines.push_back(line);
      }
    }
    return lines;
  }
};

TEST_F(FilingTickTest, CallsEndingInOnePassAreCommittedTogetherBeforeTheirLogLinesAndNotices) {
  std::vector<std::size_t> log_lines_at_commit;
  std::vector<std::size_t> notices_at_commit;
  // Takes a reading as each row is stored; both lists must show zeros, since the log lines and
  // notices follow the commit.
  store_.on_stored = [&](const ACallLogInfo&) {
    log_lines_at_commit.push_back(RecordLogLines().size());
    notices_at_commit.push_back(activity_.size());
  };
  engine_.OnChannelCallActivity = [&](int c, bool started) {
    activity_.push_back({c, started});
    // At the notice for channel c there are c + 1 lines: each call has its log line before its
    // notice, and the next call's line comes after it.
    EXPECT_EQ(RecordLogLines().size(), static_cast<std::size_t>(c + 1));
  };
  Pump({{kEvMonitorOnHook, 0, 0},
        {kEvMonitorOnHook, 1, 0},
        {kEvMonitorOnHook, 2, 0},
        {kEvMonitorOnHook, 3, 0}});
  EXPECT_EQ(store_.batches, std::vector<std::size_t>{4});
  EXPECT_EQ(log_lines_at_commit, std::vector<std::size_t>(4, 0));
  EXPECT_EQ(notices_at_commit, std::vector<std::size_t>(4, 0));
  const auto lines = RecordLogLines();
  ASSERT_EQ(lines.size(), 4u);
  for (int c = 0; c < 4; ++c)
    EXPECT_NE(lines[c].find(store_.rows[c].WaveFilePath), std::string::npos) << lines[c];
  EXPECT_EQ(activity_,
            (std::vector<std::pair<int, bool>>{{0, false}, {1, false}, {2, false}, {3, false}}));
}

TEST_F(FilingTickTest, ANoteForACallThatEndedInThePassReachesItsStoredRecord) {
  device_.call_notes.push_back({1, Ch(1).SessionID, "call back"});
  // The call ends and its note arrives in the same pass, when the record may still be waiting for
  // the batch. The note must not get lost between the channel and the stored row.
  Pump({{kEvMonitorOnHook, 1, 0}, {kEvEditCallNote, 1, 0}});
  ASSERT_EQ(store_.rows.size(), 1u);
  EXPECT_EQ(store_.rows[0].CNote, "call back");
}

TEST_F(FilingTickTest, StopAllRecordingsStoresEveryCallInOneBatchBeforeItReturns) {
  // Called outside a pass of the engine, so no surrounding batch would store the calls later; all
  // four must be in when it returns.
  StopAllRecordings(ctx_);
  EXPECT_EQ(store_.batches, std::vector<std::size_t>{4});
  EXPECT_EQ(RecordLogLines().size(), 4u);
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(Ch(c).RecState, rec_state::kFree);
}

}  // namespace
}  // namespace kelvane::core
