// The web search's count and pages on each store the call records may live
// in: the embedded SQLite file and a MariaDB server through ODBC, with the
// same records and the same conditions.
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <soci/soci.h>

#include "core/accounts/user_rights.h"
#include "core/db/call_log_db.h"
#include "core/records/web_result_order.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "test_backends.h"
#include "web/record_queries.h"
#include "web/session_table.h"
#include "web/web_records_context.h"

namespace kelvane::web {
namespace {

using core::records::TSearchCondition;
using core::records::WebResultOrder;

// Runs the same searches on each store and compares the total count and the IDs of one page. SetUp
// opens the store named by the parameter and inserts six differing records, then the fillers, and
// the order of the inserts gives them IDs 1 to 6 and 7 up. The test calls the count and the page
// load directly, without a web server, both with the same rights and condition. The cases
// concentrate on what stores may treat differently: wildcards, quotes, empty and null text, range
// ends and sort order.
constexpr int kFillers = 22;
// The 6 must match the number of special records in SetUp. The total of 28 spans two pages, 20
// rows and 8.
constexpr int kAll = 6 + kFillers;

// Each record starts at 10:00:00, so a time range can be made to begin or end exactly on one.
core::ACallLogInfo Record(int chan, int call_type, std::string caller, std::string dtmf,
                          std::string agent, std::string line, std::string date, std::string during,
                          std::string note = {}) {
  core::ACallLogInfo r;
  r.Chan = chan;
  r.CallType = call_type;
  r.CallerID = std::move(caller);
  r.DTMF = std::move(dtmf);
  r.AgentName = std::move(agent);
  r.LineID = std::move(line);
  r.StartDate = std::move(date);
  r.StartTime = "10:00:00";
  r.DuringTime = std::move(during);
  r.CNote = std::move(note);
  return r;
}

// `count` is the total over all pages, while `ids` lists just the requested page, in order.
struct BackendCase {
  const char* name;
  TSearchCondition condition;
  WebResultOrder order;
  int page;
  int count;
  std::vector<int> ids;  // of the page
};

// GoogleTest finds this by its name and prints the case name in messages instead of the bytes of
// the struct.
void PrintTo(const BackendCase& c, std::ostream* os) {
  *os << c.name;
}

// Takes a plain function pointer, so the lambdas passed in cannot capture. Fields they leave alone
// keep their defaults.
TSearchCondition With(void (*change)(TSearchCondition&)) {
  TSearchCondition c;
  change(c);
  return c;
}

std::vector<int> Descending(int from, int to) {
  std::vector<int> ids;
  for (int id = from; id >= to; --id)
    ids.push_back(id);
  return ids;
}

class SearchBackendsTest : public ::testing::TestWithParam<std::tuple<const char*, BackendCase>> {
 protected:
  void SetUp() override {
    backend_ = core::test::MakeBackend(std::get<0>(GetParam()));
    // Stops SetUp here if there is no backend, before it is dereferenced.
    ASSERT_TRUE(backend_);
    settings_ = backend_->Settings();
    db_ = backend_->OpenCallLogDb(settings_);
    secrets_ = std::make_unique<platform::SecretBox>(backend_->home() / "secret.key");
    state_ = std::make_unique<core::CoreState>(backend_->home(), *secrets_, clock_);
    sessions_ = std::make_unique<WebSessionTable>(clock_);
    context_ = std::make_unique<WebRecordsContext>(
        WebRecordsContext{*state_, *db_, web_db_lock_, clock_, *sessions_});

    // The callers hold characters that have a meaning in search patterns, and one note holds SQL
    // text. Record 3 has an empty caller, and record 6 gets a null one at the end of SetUp, so the
    // two can be told apart.
    const std::vector<core::ACallLogInfo> special{
        Record(3, 0, "100%", "", "Ann", "Sales", "2024-05-01", "00:00:30"),
        Record(5, 2, "1_2", "12", "Bob", "Support", "2024-05-02", "00:02:00"),
        Record(7, 1, "", "9912", "Eve", "Sales", "2024-05-03", "00:10:00"),
        Record(3, 3, "1*2", "", "Ann", "", "2024-05-04", "00:00:05"),
        Record(1, 0, "[12]", "", "Ann", "Sales", "2024-05-05", "00:01:00", "' OR 1=1 --"),
        Record(7, 2, "", "5", "Bob", "Support", "2024-05-06", "00:00:00"),
    };
    // Inserted one by one, since the expected IDs depend on this order.
    for (const auto& r : special)
      ASSERT_EQ(db_->InsertCallLog(r), 0);
    for (int i = 0; i < kFillers; ++i)
      ASSERT_EQ(
          db_->InsertCallLog(Record(2, 1, "555", "", "Dan", "Sales", "2024-04-10", "00:03:00")), 0);
    *backend_->Direct() << "update CallLogTable set CallerID = null where ID = 6";
  }

  platform::ManualClock clock_;
  std::unique_ptr<core::test::Backend> backend_;
  core::DbSettings settings_;
  std::unique_ptr<core::CallLogDb> db_;
  std::unique_ptr<platform::SecretBox> secrets_;
  std::unique_ptr<core::CoreState> state_;
  std::unique_ptr<WebSessionTable> sessions_;
  std::mutex web_db_lock_;
  // Declared last and so destroyed first, before the state, database, lock and sessions it was
  // built from.
  std::unique_ptr<WebRecordsContext> context_;
};

TEST_P(SearchBackendsTest, CountAndPageOfTheCondition) {
  const BackendCase& c = std::get<1>(GetParam());
  WebSearchState search;
  search.Condition = c.condition;
  search.Order = c.order;
  // The lock given to the context is held over both the count and the page load.
  std::lock_guard lock(web_db_lock_);
  core::AMyUserRights admin;
  admin.ChannelScope = 1;
  const auto rights = RecordRightsOf(*context_, admin);
  // The count gets a condition already joined with the rights, while LoadResultRows takes the
  // rights and the search separately. Both must describe the same set of records.
  EXPECT_EQ(CountMatchingCalls(*context_, core::records::WebRecordCondition(rights, c.condition)),
            c.count);
  LoadResultRows(*context_, rights, search, WebSearchState::kPageSize, c.page);
  std::vector<int> ids;
  for (const auto& r : search.Rows)
    ids.push_back(r.ID);
  EXPECT_EQ(ids, c.ids);
}

// Without a chosen order the highest ID comes first, so page 1 is 28 to 9 and page 2 is 8 to 1. In
// "in_and_missed" the two boxes widen each other and find call types 0 and 2.
const BackendCase kCases[] = {
    {"all_first_page", {}, {}, 1, kAll, Descending(kAll, kAll - 19)},
    {"all_last_page", {}, {}, 2, kAll, Descending(kAll - 20, 1)},
    {"caller_empty_with_keys",
     With([](TSearchCondition& c) {
       // With both boxes ticked and no caller text, the keys text does not narrow the result:
       // record 1 has no keys and is still found. Only record 6 with its null caller drops out,
       // leaving 27. With the caller box alone, the empty text finds just the empty caller of
       // record 3.
       c.CallerOn = c.KeysOn = true;
       c.KeysText = "12";
     }),
     {},
     2,
     kAll - 1,
     {8, 7, 5, 4, 3, 2, 1}},
    {"caller_alone_empty", With([](TSearchCondition& c) { c.CallerOn = true; }), {}, 1, 1, {3}},
    {"in_and_missed",
     With([](TSearchCondition& c) { c.Inbound = c.Missed = 1; }),
     {},
     1,
     4,
     {6, 5, 2, 1}},
    {"percent_literal",
     With([](TSearchCondition& c) {
       // As a wildcard the percent sign would match any caller that is not null; as text it is
       // found in "100%" alone.
       c.CallerOn = true;
       c.CallerText = "%";
     }),
     {},
     1,
     1,
     {1}},
    {"underscore_literal",
     With([](TSearchCondition& c) {
       // As a wildcard the underscore would match any caller with at least one character; as text
       // it is found in "1_2" alone.
       c.CallerOn = true;
       c.CallerText = "_";
     }),
     {},
     1,
     1,
     {2}},
    {"bracket_literal",
     With([](TSearchCondition& c) {
       // The bracket must match as itself, so "1_2" and "1*2" are not found.
       c.CallerOn = true;
       c.CallerText = "[1";
     }),
     {},
     1,
     1,
     {5}},
    {"injection_as_text",
     With([](TSearchCondition& c) {
       // Read as SQL, the text would match far more than one record. As plain text it fits the
       // note of record 5, whose agent Ann is also in the list.
       c.CommentOn = true;
       c.CommentText = "' OR 1=1 --";
       c.AgentFilterOn = true;
       c.AgentNames = {"Ann", "' OR 1=1 --"};
     }),
     {},
     1,
     1,
     {5}},
    {"lists_and_lengths",
     With([](TSearchCondition& c) {
       // The channels leave records 1, 2, 3, 4 and 6. Record 4 drops out for its empty line and
       // record 6 for its length of 0. Records 1 and 3 last exactly 30 and 600 seconds, so both
       // limits are inclusive.
       c.ChannelFilterOn = true;
       c.Channels = {3, 5, 7};
       c.LineFilterOn = true;
       c.LineNames = {"Sales", "Support"};
       c.MinLengthOn = true;
       c.MinSeconds = 30;
       c.MaxLengthOn = true;
       c.MaxSeconds = 600;
     }),
     {},
     1,
     3,
     {3, 2, 1}},
    {"range_and_rights",
     With([](TSearchCondition& c) {
       // Records 2 and 6 start exactly on the two ends, so both ends are inclusive. Records 4 and
       // 5 lie inside the range but have call types 3 and 0, which the rights do not allow.
       c.TimeRangeOn = true;
       c.RangeStart = "2024-05-0210:00:00";
       c.RangeEnd = "2024-05-0610:00:00";
       c.DirectionRightsOn = true;
       c.CallTypes = {1, 2};
     }),
     {},
     1,
     3,
     {6, 3, 2}},
    {"sorted_by_caller",
     With([](TSearchCondition& c) {
       // Leaves records 1, 2, 4 and 5. Three callers begin with "1" and are ordered by their
       // second character; "[12]" comes last by its first.
       c.ChannelFilterOn = true;
       c.Channels = {1, 3, 5};
     }),
     WebResultOrder{.Column = 5, .Ascending = true},
     1,
     4,
     {4, 1, 2, 5}},  // '*' < '0' < '_' < '['

};

// Combines each case with each store, so both must give the same count and the same IDs in the
// same order.
INSTANTIATE_TEST_SUITE_P(Backends, SearchBackendsTest,
                         ::testing::Combine(::testing::Values("SQLite", "MariaDB"),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace kelvane::web
