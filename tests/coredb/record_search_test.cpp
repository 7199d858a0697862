// The record search on the embedded file and on the MariaDB test server.
#include "core/records/record_search.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "core/db/call_log_rows.h"
#include "core/db/phone_book.h"
#include "core/records/search_job.h"
#include "test_backends.h"

namespace kelvane::core::test {
namespace {

using namespace std::chrono;
using records::LineFilterMode;
using records::RunRecordSearch;
using records::SearchConditions;
using records::SearchOutcome;
using Status = records::SearchOutcome::Status;
using ::testing::ElementsAreArray;

// Splits a moment into a calendar day and the seconds since its midnight: 23:59:59 becomes 23 *
// 3600 + 59 * 60 + 59 = 86399.
records::SearchMoment At(int y, unsigned m, unsigned d, int h, int n, int s) {
  return {year(y) / month(m) / day(d), seconds(h * 3600 + n * 60 + s)};
}

SearchConditions Period(records::SearchMoment from, records::SearchMoment to) {
  SearchConditions c;
  c.period = {from, to};
  return c;
}

// Every day of March 2026.
SearchConditions March() {
  return Period(At(2026, 3, 1, 0, 0, 0), At(2026, 3, 31, 23, 59, 59));
}

// A record on a day of March 2026; the tests set what they look for.
ACallLogInfo Row(std::string time, std::function<void(ACallLogInfo&)> set = {}) {
  ACallLogInfo r;
  r.LineID = "Line";
  r.Chan = 1;
  r.AgentName = "Agent";
  r.StartDate = "2026-03-05";
  r.StartTime = std::move(time);
  r.DuringTime = "00:00:30";
  r.CallerID = "5550000";
  r.DTMF = "";
  r.CallType = 0;
  r.Rings = 1;
  r.SeqID = "S-1";
  r.WaveFilePath = "x.wav";
  // The setter runs last so that it can override any value above. An empty std::function throws
  // when called, hence the test.
  if (set) set(r);
  return r;
}

// One search scenario: the rows to store, a change to make to the March() conditions, and the rows
// that must come back. The numbers in found are positions in rows, counted from 1; the test turns
// them into the IDs the database really gave.
struct Case {
  const char* name;
  std::vector<ACallLogInfo> rows;  // stored with IDs 1, 2, ...
  std::function<void(SearchConditions&)> conditions;
  std::vector<int> found;  // IDs
};

std::vector<Case> Cases() {
  // Each helper returns a setter for one column. The setter keeps its own copy of the value
  // because it runs after the helper has returned.
  auto caller = [](std::string v) { return [v](ACallLogInfo& r) { r.CallerID = v; }; };
  auto type = [](int v) { return [v](ACallLogInfo& r) { r.CallType = v; }; };
  auto chan = [](int v) { return [v](ACallLogInfo& r) { r.Chan = v; }; };
  auto line = [](std::string v) { return [v](ACallLogInfo& r) { r.LineID = v; }; };
  auto during = [](std::string v) { return [v](ACallLogInfo& r) { r.DuringTime = v; }; };
  auto rings = [](int v) { return [v](ACallLogInfo& r) { r.Rings = v; }; };
  auto note = [](std::string v) { return [v](ACallLogInfo& r) { r.CNote = v; }; };
  std::vector<ACallLogInfo> types;
  // One row for each call type from 0 to 4, so type t sits at position t + 1. The cases below show
  // outgoing selecting type 1 alone, incoming with missed selecting types 0 and 2, and all three
  // together also letting types 3 and 4 through.
  for (int t = 0; t <= 4; ++t)
    types.push_back(Row("10:00:00", type(t)));
  // Several cases search for quotes, %, _, ! or a backslash, which can have a meaning in SQL text
  // or LIKE patterns. They must match only themselves: "0% s" finds "100% sure" but not "1000
  // sure", and "1_2" does not find "132".
  return {
      {"CallerOrDialled",
       {Row("10:00:00", caller("0123")), Row("10:00:01", [](auto& r) { r.DTMF = "9349"; }),
        Row("10:00:02",
            [](auto& r) {
              r.CallerID = "99";
              r.DTMF = "12";
            })},
       [](auto& c) {
         // The two texts are alternatives, each tied to its own column. Row 1 matches through
         // CallerID 0123 and row 2 through DTMF 9349. Row 3 has 12 in DTMF, where only 34 is
         // looked for, so it stays out.
         c.caller = "12";
         c.dialled = "34";
       },
       {1, 2}},
      {"OutAloneExcludesOutboundNotAnswered", types, [](auto& c) { c.outgoing = true; }, {2}},
      {"InAndMissed", types, [](auto& c) { c.incoming = c.missed = true; }, {1, 3}},
      {"AllThreeDirectionsIncludeEveryType",
       types,
       [](auto& c) { c.incoming = c.outgoing = c.missed = true; },
       {1, 2, 3, 4, 5}},
      {"CheckedLineFilterWithNoItemCheckedAppliesNone",
       {Row("10:00:00", chan(1)), Row("10:00:01", chan(2))},
       [](auto& c) {
         // With nothing checked the filter is dropped; it does not mean that no line matches.
         c.line_filter.enabled = true;
         c.line_filter.items = {{"1", false}, {"2", false}};
       },
       {1, 2}},
      {"ChannelItemMatchesThatChannelOnly",
       {Row("10:00:00", chan(3)), Row("10:00:01", chan(13)), Row("10:00:02", chan(33))},
       [](auto& c) {
         // The channel is compared as a whole and not as part of a text, so item 3 finds neither
         // 13 nor 33.
         c.line_filter.enabled = true;
         c.line_filter.items = {{"3", true}, {"13", false}};
       },
       {1}},
      {"LineNamesDifferingByCaseOrInnerBlanksDiffer",
       {Row("10:00:00", line("Front desk")), Row("10:00:01", line("front desk")),
        Row("10:00:02", line("Front  desk")), Row("10:00:03", line(" Front desk "))},
       [](auto& c) {
         // Blanks around the stored name do not count, so row 4 matches. Letter case and the
         // number of blanks inside the name do count, which rules out rows 2 and 3.
         c.line_filter.enabled = true;
         c.line_filter.mode = LineFilterMode::kLineName;
         c.line_filter.items = {{"Front desk", true}};
       },
       {1, 4}},
      {"TypedQuotesMatchLiterally",
       {Row("10:00:00", note("O'Brien said \"hi\"")), Row("10:00:01", note("OBrien said hi"))},
       [](auto& c) { c.note = "O'Brien said \"hi\""; },
       {1}},
      {"PercentMatchesLiterally",
       {Row("10:00:00", note("100% sure")), Row("10:00:01", note("1000 sure"))},
       [](auto& c) { c.note = "0% s"; },
       {1}},
      {"UnderscoreAndEscapeCharacterMatchLiterally",
       {Row("10:00:00", caller("1_2")), Row("10:00:01", caller("132")),
        Row("10:00:02", caller("1!_2")), Row("10:00:03", caller("1\\2"))},
       [](auto& c) { c.caller = "1_2"; },
       {1}},
      {"EscapeCharacterAndBackslashAreText",
       {Row("10:00:00", caller("1!_2")), Row("10:00:01", caller("1_2")),
        Row("10:00:02", caller("1\\2"))},
       [](auto& c) { c.caller = "!_"; },
       {1}},
      {"BackslashIsText",
       {Row("10:00:00", caller("1!_2")), Row("10:00:01", caller("1_2")),
        Row("10:00:02", caller("1\\2"))},
       [](auto& c) { c.caller = "1\\2"; },
       {3}},
      {"DurationBoundsIncluded",
       {Row("10:00:00", during("00:01:04")), Row("10:00:01", during("00:01:05")),
        Row("10:00:02", during("00:02:00")), Row("10:00:03", during("00:02:01"))},
       [](auto& c) {
         // 65 seconds is 00:01:05 and 120 is 00:02:00. Rows exactly on a bound are found, while
         // those one second outside are not.
         c.longer_than_seconds = 65;
         c.shorter_than_seconds = 120;
       },
       {2, 3}},
      {"RingBoundsIncluded",
       {Row("10:00:00", rings(1)), Row("10:00:01", rings(2)), Row("10:00:02", rings(10)),
        Row("10:00:03", rings(11))},
       [](auto& c) {
         // Rings must compare as numbers: as text, "10" would sort before "2" and row 3 would be
         // lost.
         c.rings_at_least = 2;
         c.rings_at_most = 10;
       },
       {2, 3}},
      {"LastSecondOfThePeriodIncluded",
       {Row("23:59:59"), Row("00:00:00", [](auto& r) { r.StartDate = "2026-03-06"; })},
       [](auto& c) {
         c.period = Period(At(2026, 3, 5, 0, 0, 0), At(2026, 3, 5, 23, 59, 59)).period;
       },
       {1}},
      {"FromLaterThanToFindsNothing",
       {Row("00:00:00"), Row("12:00:00"), Row("23:59:59")},
       [](auto& c) {
         // A reversed period is neither swapped nor reported as an error. The search ends as done
         // with no rows, although the stored times lie on both ends and between them.
         c.period = Period(At(2026, 3, 5, 23, 59, 59), At(2026, 3, 5, 0, 0, 0)).period;
       },
       {}},
  };
}

// Runs each test once per backend named by the parameter. SetUp makes the backend first, because
// the settings and the database both come from it. Members are destroyed in reverse order of
// declaration, so the database goes before the backend it was opened from.
class RecordSearchTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    backend_ = MakeBackend(GetParam());
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with a null
    // backend.
    ASSERT_TRUE(backend_);
    settings_ = backend_->Settings();
    db_ = backend_->OpenCallLogDb(settings_);
  }

  // ASSERT_EQ returns from this helper only; the calling test carries on with the failure
  // recorded.
  void Store(const std::vector<ACallLogInfo>& rows) { ASSERT_EQ(db_->InsertCallLogs(rows), 0); }

  // Gathers the batches into one vector. It appends and never clears, so a caller that searches
  // twice with the same vector has to empty it in between.
  SearchOutcome Search(const SearchConditions& c, std::vector<ACallLogInfo>* found,
                       const PhoneBookMatcher* book = nullptr) {
    return RunRecordSearch(*db_, c, book, [found](std::vector<ACallLogInfo>&& batch) {
      found->insert(found->end(), batch.begin(), batch.end());
    });
  }

  std::unique_ptr<Backend> backend_;
  DbSettings settings_;
  std::unique_ptr<CallLogDb> db_;
};

TEST_P(RecordSearchTest, FindsWhatTheConditionsSay) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // The file store has no file before its first record.
    if (auto direct = backend_->Direct()) *direct << "delete from CallLogTable";
    Store(c.rows);
    // The IDs are read back because emptying the table between cases need not restart the
    // numbering. Position n of a case is stored[n - 1], which relies on the rows coming back in
    // the order they were inserted.
    std::vector<ACallLogInfo> stored = SelectAllCallLogs(*backend_->Direct());
    ASSERT_EQ(stored.size(), c.rows.size());
    std::vector<int> expected;
    for (int n : c.found)
      expected.push_back(stored[n - 1].ID);
    SearchConditions conditions = March();
    c.conditions(conditions);
    std::vector<ACallLogInfo> found;
    const SearchOutcome outcome = Search(conditions, &found);
    EXPECT_EQ(outcome.status, Status::kDone) << outcome.error;
    EXPECT_EQ(outcome.rows, found.size());
    std::vector<int> ids;
    for (const ACallLogInfo& r : found)
      ids.push_back(r.ID);
    // ElementsAreArray compares order as well as content, so the search must deliver the rows in
    // the order the case lists them.
    EXPECT_THAT(ids, ElementsAreArray(expected));
  }
}

TEST_P(RecordSearchTest, ReadsEveryColumnTrimmedAndNamesTheCaller) {
  ACallLogInfo in = SampleRecord(3);
  in.StartDate = "2026-03-05";
  in.LineID = "  Line 3\t";
  in.CallType = 1;  // outbound: named by the dialled digits
  in.DTMF = " 8008 ";
  // Both calls keep the dialled digits 8008, but only the outbound one is named by them. The
  // missed call is named by its CallerID, where 0755-5551234 has to find the shorter entry
  // 5551234.
  ACallLogInfo missed = in;
  missed.CallType = 2;
  missed.CallerID = "0755-5551234";
  Store({in, missed});

  const auto book_file = backend_->home() / "PhoneBook.dat";
  {
    // The block closes this writing connection before the cache opens the file. Alice is stored
    // with blanks around her name to show that the name comes back trimmed.
    soci::session book(*soci::factory_sqlite3(), "db=\"" + book_file.string() + "\"");
    book << "create table PhoneBookTable (UUID integer primary key autoincrement, PersonName "
            "text, PhoneNum1 text, PhoneNum2 text, Comment text)";
    book << "insert into PhoneBookTable (PersonName, PhoneNum1, PhoneNum2) values "
            "(' Alice ', '5551234', ''), ('Bob', '8008', '')";
  }
  PhoneBookCache cache(book_file);
  const PhoneBookMatcher book = cache.Matcher();
  std::vector<ACallLogInfo> found;
  ASSERT_EQ(Search(March(), &found, &book).status, Status::kDone);
  ASSERT_EQ(found.size(), 2u);
  const ACallLogInfo& out = found[0];
  EXPECT_EQ(out.LineID, "Line 3");
  EXPECT_EQ(out.DTMF, "8008");
  EXPECT_EQ(out.AgentName, in.AgentName);
  EXPECT_EQ(out.CNote, in.CNote);
  EXPECT_EQ(out.WaveFilePath, in.WaveFilePath);
  EXPECT_EQ(out.SeqID, in.SeqID);
  EXPECT_EQ(out.Chan, in.Chan);
  EXPECT_EQ(out.Rings, in.Rings);
  EXPECT_EQ(out.VIFlag, in.VIFlag);
  EXPECT_EQ(out.VerID, in.VerID);
  EXPECT_EQ(out.RingSecs, in.RingSecs);
  EXPECT_EQ(out.MaxScore, in.MaxScore);
  EXPECT_DOUBLE_EQ(out.TestScore, in.TestScore);
  EXPECT_DOUBLE_EQ(out.TestGrade, in.TestGrade);
  EXPECT_EQ(out.CallerName, "Bob");
  EXPECT_EQ(found[1].CallerName, "Alice");

  // Search appends, so without this found[0] would still be the earlier row, named Bob.
  found.clear();
  ASSERT_EQ(Search(March(), &found, nullptr).status, Status::kDone);  // phone book off
  EXPECT_EQ(found[0].CallerName, "");
}

TEST_P(RecordSearchTest, CancelStopsEarlyAndSaysSo) {
  std::vector<ACallLogInfo> rows;
  for (int i = 0; i < 600; ++i)
    rows.push_back(Row("10:00:00"));
  Store(rows);
  std::stop_source stop;
  std::size_t delivered = 0;
  const SearchOutcome outcome = RunRecordSearch(*db_, March(), nullptr,
                                                [&](std::vector<ACallLogInfo>&& batch) {
                                                  delivered += batch.size();
                                                  // The stop is requested while the first batch is
                                                  // being delivered. That batch of 10 still counts in
                                                  // full, and none of the other 590 rows may follow
                                                  // it.
                                                  stop.request_stop();
                                                },
                                                stop.get_token(), {10, 10});
  EXPECT_EQ(outcome.status, Status::kCancelled);
  EXPECT_EQ(outcome.rows, delivered);
  EXPECT_EQ(delivered, 10u);
}

TEST_P(RecordSearchTest, AJobDeliversOnItsOwnThreadAndCanBeCancelled) {
  std::vector<ACallLogInfo> rows;
  for (int i = 0; i < 600; ++i)
    rows.push_back(Row("10:00:00"));
  Store(rows);

  // Guards received, done and other_thread, which the job's callbacks change on the job's thread
  // while this thread polls done.
  std::mutex mutex;
  std::size_t received = 0;
  std::optional<SearchOutcome> done;
  const auto caller = std::this_thread::get_id();
  // Starts true and is narrowed with &=, so a single batch delivered on the calling thread turns
  // it false for good. It would also stay true if no batch came at all, which the check on
  // received rules out.
  bool other_thread = true;
  auto wait_done = [&] {
    // Polls every 5 ms and returns false after 30 seconds, so a missing outcome shows up as a
    // failed assertion. The lock is released before each sleep so that the callbacks can take it.
    for (auto deadline = steady_clock::now() + 30s; steady_clock::now() < deadline;) {
      {
        std::lock_guard lock(mutex);
        if (done) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  };
  {
    records::SearchJob job(
        *db_, March(), std::nullopt,
        [&](std::vector<ACallLogInfo>&& batch) {
          std::lock_guard lock(mutex);
          received += batch.size();
          other_thread &= std::this_thread::get_id() != caller;
        },
        [&](const SearchOutcome& outcome) {
          std::lock_guard lock(mutex);
          done = outcome;
        },
        {50, 100});
    ASSERT_TRUE(wait_done());
  }
  // These reads take no lock: the wait ended with the outcome, and the job was destroyed at the
  // end of its block. The outcome must come after the last batch, or received could still fall
  // short of 600 here.
  EXPECT_EQ(done->status, Status::kDone);
  EXPECT_EQ(done->rows, 600u);
  EXPECT_EQ(received, 600u);
  EXPECT_TRUE(other_thread);

  // Cancelled while it waits for the database: the outcome still comes and says so.
  done.reset();
  received = 0;
  {
    // Holding the database lock keeps the job from searching until Cancel has been called;
    // otherwise a quick search could finish first and report done. The lock has to be released
    // before the wait, since a job still blocked on it may be unable to report.
    std::unique_lock busy(db_->CallLogDbLock);
    records::SearchJob job(
        *db_, March(), std::nullopt,
        [&](std::vector<ACallLogInfo>&& batch) {
          std::lock_guard lock(mutex);
          received += batch.size();
        },
        [&](const SearchOutcome& outcome) {
          std::lock_guard lock(mutex);
          done = outcome;
        });
    job.Cancel();
    busy.unlock();
    ASSERT_TRUE(wait_done());
  }
  EXPECT_EQ(done->status, Status::kCancelled);
  EXPECT_EQ(done->rows, 0u);
  EXPECT_EQ(received, 0u);
}

// The parameter itself becomes the suffix of the test name. GoogleTest accepts only letters,
// digits and underscores there, so a new backend name has to keep to them.
INSTANTIATE_TEST_SUITE_P(Backends, RecordSearchTest, ::testing::Values("SQLite", "MariaDB"),
                         [](const auto& info) { return info.param; });

// Failures the file store can show.
class RecordSearchFileTest : public ::testing::Test {
 protected:
  // Must stay declared before db_, whose initializer calls backend_->home(); members are
  // initialized in the order of declaration.
  std::unique_ptr<Backend> backend_ = MakeSqliteBackend();
  CallLogDb db_{backend_->home(), [] { return DbSettings{}; },
                platform::SecretBox(backend_->home() / "secret.key"), nullptr};
};

TEST_F(RecordSearchFileTest, AMissingFileSaysNoConnection) {
  // Shows that the consumer is not called at all, not even with an empty batch. The search must
  // not create the missing file either.
  bool called = false;
  const SearchOutcome outcome =
      RunRecordSearch(db_, March(), nullptr, [&](auto&&) { called = true; });
  EXPECT_EQ(outcome.status, Status::kNoConnection);
  EXPECT_EQ(outcome.rows, 0u);
  EXPECT_FALSE(called);
  EXPECT_FALSE(std::filesystem::exists(db_.CallLogDbPath()));
}

TEST_F(RecordSearchFileTest, AFileWithoutTheTableSaysTheQueryFailed) {
  {
    // The unnamed session closes at the end of the statement and leaves a valid database without
    // the expected table. The file therefore opens, and the failure has to be reported as a failed
    // query and not as a missing connection.
    soci::session(*soci::factory_sqlite3(), "db=\"" + db_.CallLogDbPath().string() + "\"")
        << "create table Other (x integer)";
  }
  const SearchOutcome outcome = RunRecordSearch(db_, March(), nullptr, [](auto&&) {});
  EXPECT_EQ(outcome.status, Status::kQueryFailed);
  EXPECT_FALSE(outcome.error.empty());
  EXPECT_FALSE(outcome.Complete());
}

// The number of found records against a count written by hand over the
// sqlite3 C API, for conditions over many varied rows.
TEST_F(RecordSearchFileTest, CountsAgreeWithAnIndependentCount) {
  using namespace sqlite_api;  // where SOCI's header puts the sqlite3 C API
  std::vector<ACallLogInfo> rows;
  // Different multipliers and moduli spread the columns so that the conditions cut across each
  // other, yet the rows are the same on every run. For i = 100 the row starts on 2026-03-17 at
  // 04:40:40, lasts 00:02:20 and has CallerID 5553700, DTMF 300, type 0, 1 ring and channel 5.
  for (int i = 0; i < 3000; ++i) {
    ACallLogInfo r = Row("00:00:00");
    char date[16], time[16], during[16];
    // Days run from 1 to 28. The zero padding matters because dates, times and durations are
    // compared as text in the counts below.
    std::snprintf(date, sizeof date, "2026-03-%02d", i % 28 + 1);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", i * 7 % 24, i * 13 % 60, i * 31 % 60);
    std::snprintf(during, sizeof during, "00:%02d:%02d", i % 7, i * 11 % 60);
    r.StartDate = date;
    r.StartTime = time;
    r.DuringTime = during;
    r.CallerID = std::to_string(5550000 + i * 37);
    r.DTMF = std::to_string(i * 53 % 1000);
    r.CallType = i % 5;
    r.Rings = i % 9;
    r.Chan = i % 12 + 1;
    rows.push_back(r);
  }
  ASSERT_EQ(db_.InsertCallLogs(rows), 0);

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db_.CallLogDbPath().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  // Closes the handle on every way out of the test, including a failed assertion.
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> file(raw, &sqlite3_close);
  auto count = [&](const char* where, std::vector<std::string> texts) {
    sqlite3_stmt* st = nullptr;
    const std::string sql = std::string("select count(*) from CallLogTable where ") + where;
    EXPECT_EQ(sqlite3_prepare_v2(file.get(), sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    // SQLite numbers bound parameters from 1. SQLITE_TRANSIENT makes it copy each text.
    for (std::size_t i = 0; i < texts.size(); ++i)
      sqlite3_bind_text(st, static_cast<int>(i + 1), texts[i].c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
    const long long n = sqlite3_column_int64(st, 0);
    // sqlite3_close refuses to close a connection that still has unfinalized statements, so each
    // count finalizes its own.
    sqlite3_finalize(st);
    return static_cast<std::size_t>(n);
  };
  auto found = [&](const SearchConditions& c) {
    std::size_t n = 0;
    const SearchOutcome outcome =
        RunRecordSearch(db_, c, nullptr, [&](auto&& batch) { n += batch.size(); });
    EXPECT_EQ(outcome.status, Status::kDone);
    EXPECT_EQ(outcome.rows, n);
    return n;
  };

  // The start has a later time of day than the end, 12:00 against 08:30. Checking date and time
  // separately would therefore go wrong; joined as fixed-width text, "2026-03-0312:00:00" sorts in
  // time order.
  SearchConditions c = Period(At(2026, 3, 3, 12, 0, 0), At(2026, 3, 20, 8, 30, 0));
  EXPECT_EQ(found(c), count("StartDate || StartTime >= ? and StartDate || StartTime <= ?",
                            {"2026-03-0312:00:00", "2026-03-2008:30:00"}));
  c.caller = "37";
  c.dialled = "5";
  c.outgoing = c.missed = true;
  c.longer_than_seconds = 90;
  c.shorter_than_seconds = 300;
  c.rings_at_least = 2;
  c.rings_at_most = 6;
  // The same conditions written out by hand: 90 seconds is 00:01:30, 300 is 00:05:00, and outgoing
  // with missed is types 1 and 2. instr looks for a literal part of the text and has no wildcards.
  const std::size_t expected = count(
      "StartDate || StartTime >= ? and StartDate || StartTime <= ? and "
      "(instr(CallerID, '37') > 0 or instr(DTMF, '5') > 0) and CallType in (1, 2) and "
      "DuringTime >= '00:01:30' and DuringTime <= '00:05:00' and Rings between 2 and 6",
      {"2026-03-0312:00:00", "2026-03-2008:30:00"});
  // Two counts of zero would agree without proving anything.
  EXPECT_GT(expected, 0u);
  EXPECT_EQ(found(c), expected);
  // A short period is read through the date index, a long one in ID order.
  SearchConditions day = c;
  day.period = Period(At(2026, 3, 9, 6, 0, 0), At(2026, 3, 10, 18, 0, 0)).period;
  EXPECT_EQ(found(day),
            count("StartDate || StartTime >= ? and StartDate || StartTime <= ? and "
                  "(instr(CallerID, '37') > 0 or instr(DTMF, '5') > 0) and CallType in (1, 2) and "
                  "DuringTime >= '00:01:30' and DuringTime <= '00:05:00' and Rings between 2 and 6",
                  {"2026-03-0906:00:00", "2026-03-1018:00:00"}));
  // Adds to the conditions already set. Channel 7 is listed but unchecked, so the hand-written
  // count names only 2 and 5.
  c.line_filter.enabled = true;
  c.line_filter.items = {{"2", true}, {"5", true}, {"7", false}};
  EXPECT_EQ(found(c),
            count("StartDate || StartTime >= ? and StartDate || StartTime <= ? and "
                  "(instr(CallerID, '37') > 0 or instr(DTMF, '5') > 0) and CallType in (1, 2) "
                  "and DuringTime >= '00:01:30' and DuringTime <= '00:05:00' and Rings between "
                  "2 and 6 and Chan in (2, 5)",
                  {"2026-03-0312:00:00", "2026-03-2008:30:00"}));
}

}  // namespace
}  // namespace kelvane::core::test
