// The web search on a real CallLog.dat: the count and the pages of a
// condition, the rows as the result page gets them, the agent names of
// Agents.dat, and the SEARCH page and "/search" over HTTP on 127.0.0.1.
#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <soci/soci.h>

#include "core/accounts/user_rights.h"
#include "core/accounts/users_table.h"
#include "core/db/agent_table.h"
#include "core/db/call_log_db.h"
#include "core/db/small_databases.h"
#include "core/db/sqlite_file.h"
#include "core/state/core_state.h"
#include "web/record_queries.h"
#include "web/request_dispatcher.h"
#include "web/search_form.h"
#include "web/session_table.h"
#include "web/web_login.h"
#include "web/web_records.h"
#include "web/web_records_context.h"
#include "web/web_request.h"
#include "web/web_server.h"
#include "web_test_server.h"

namespace kelvane::web {
namespace {

using core::records::TSearchCondition;

// Together with the six special records this makes 31, which is one full page of 20 and a short
// second page of 11. A change here shifts each expectation built on kAll.
constexpr int kFillers = 25;

using web_test::Browser;

// Agent ID, wave path and sequence ID are derived from the channel alone, so channel 3 gives "A3",
// "2024\05\rec3.wav" and "S3". Two records on the same channel share all three, and tests
// therefore tell rows apart by their database ID.
core::ACallLogInfo Record(int chan, int call_type, std::string caller, std::string dtmf,
                          std::string agent, std::string line, std::string date, std::string during,
                          int rings, std::string note = {}) {
  core::ACallLogInfo r;
  r.Chan = chan;
  r.CallType = call_type;
  r.CallerID = std::move(caller);
  r.DTMF = std::move(dtmf);
  r.AgentName = std::move(agent);
  r.AgentID = "A" + std::to_string(chan);
  r.LineID = std::move(line);
  r.StartDate = std::move(date);
  // With a single start time for the whole log, a time range selects records by date, plus the
  // hour 10 at its edges.
  r.StartTime = "10:00:00";
  r.DuringTime = std::move(during);
  r.Rings = rings;
  r.CNote = std::move(note);
  r.WaveFilePath = "2024\\05\\rec" + std::to_string(chan) + ".wav";
  r.SeqID = "S" + std::to_string(chan);
  return r;
}

// A home folder with a CallLog.dat of six special records (IDs 1-6) and
// kFillers plain ones (IDs 7 on), the users of the web and its server.
class SearchRecordsTest : public web_test::WebServerTest {
 protected:
  // The base class is built first, so its state, call log, lock, clock and dispatcher exist when
  // records_ and context_ take them. The records are stored before the server starts, so no
  // request can meet a half-filled log.
  SearchRecordsTest()
      : WebServerTest("kelvane-web-search", std::chrono::seconds{1'717'900'000}),
        records_(state_, call_log_, web_db_lock_, clock_, sessions_, dispatcher_),
        context_{state_, call_log_, web_db_lock_, clock_, sessions_} {
    // These texts reach the results: the direction texts appear in the rows, and the last one
    // appears in the web log with %s replaced by the user name. The unknown direction has no text
    // set here.
    state_.Texts.update([](core::MessageTexts& texts) {
      texts[core::TextId::WebInbound] = "Inbound";
      texts[core::TextId::WebOutbound] = "Outbound";
      texts[core::TextId::WebMissedCall] = "Missed";
      texts[core::TextId::WebLogSearch] = "User [%s] ran a query";
    });
    StoreRecords();
    StartServer();
  }

  // A destructor body runs before the members are destroyed, so the server is stopped while
  // records_ still exists.
  ~SearchRecordsTest() override { StopServer(); }

  // This is a separate void function because ASSERT_* returns from the function it stands in,
  // which a constructor does not allow. After a failed assertion the constructor still goes on to
  // start the server.
  void StoreRecords() {
    // The order of this list fixes the IDs: the tests expect the first entry to be ID 1 and the
    // last to be ID 6. Each record carries one edge case, such as a wildcard character in the
    // caller ID, a blank-padded line name, markup as an agent name or quoted SQL text as a note.
    // Insert new records only with a look at the expected IDs below.
    const std::vector<core::ACallLogInfo> special{
        Record(3, 0, "100%", "", "Ann", " Sales ", "2024-05-01", "00:00:30", 2),
        Record(5, 2, "1_2", "12", "Bob", "Support", "2024-05-02", "00:02:00", 5),
        Record(7, 1, "", "9912", "Eve", "Sales", "2024-05-03", "00:10:00", 0),
        Record(3, 3, "1*2", "", "<script>x</script>", "", "2024-05-04", "00:00:05", 1),
        Record(1, 0, "[12]", "", "Ann", "Sales", "2024-05-05", "00:01:00", 3, "' OR 1=1 --"),
        Record(7, 2, "", "5", "Bob", "Support", "2024-05-06", "00:00:00", 4),
    };
    for (const auto& r : special)
      ASSERT_EQ(call_log_.InsertCallLog(r), 0);
    // The fillers are outbound calls of three minutes with one ring, dated in April. This keeps
    // them out of the May range, the 30 to 120 second window and the 3 to 4 ring window, so those
    // cases name special records only.
    for (int i = 0; i < kFillers; ++i)
      ASSERT_EQ(call_log_.InsertCallLog(
                    Record(2, 1, "555", "", "Dan", "Sales", "2024-04-10", "00:03:00", 1)),
                0);
    // One record without a caller ID at all.
    auto db = core::OpenSqliteFile(call_log_.CallLogDbPath());
    // Dereferencing a failed open would crash the test program, so the handle is checked first. ID
    // 6 then has a null caller ID while ID 3 keeps an empty one, and the caller cases depend on
    // that difference.
    ASSERT_TRUE(db);
    *db << "update CallLogTable set CallerID = null where ID = 6";
  }

  // A search_right such as "3|5" lists channels separated by bars. Together with admin 0, an empty
  // one leaves the user without any channel.
  void AddUser(const std::string& name, const std::string& search_right, long long admin = 0,
               const std::string& agents = {}) {
    core::UserRow row;
    row.UserName = name;
    row.Admin = admin;
    row.SearchRight = search_right;
    row.SearchRight2 = agents;
    SaveUser(row, "pw");
  }

  // The result is a copy of the session's search, so a test can keep it and compare it with the
  // state after a later request. If the user has no session, the expectation fails and an empty
  // state comes back, which keeps the slot lookup from using a missing result.
  WebSearchState SearchOf(const std::string& name) {
    const auto found = sessions_.FindSessionByUser(name);
    EXPECT_TRUE(found) << name;
    if (!found) return {};
    return sessions_.Slot(found->Slot).Search;
  }

  // The rights of an administrator, which restrict nothing.
  core::records::RecordRights AdminRights() {
    core::AMyUserRights admin;
    admin.ChannelScope = 1;
    return RecordRightsOf(context_, admin);
  }

  // The condition is joined with the administrator's rights before counting, so the result depends
  // on the condition alone. The lock is the same one that records_ received, which keeps this
  // direct query and a request on the server apart. A log that cannot be read gives -1, not 0.
  int Count(const TSearchCondition& c) {
    std::lock_guard lock(web_db_lock_);
    return CountMatchingCalls(context_, core::records::WebRecordCondition(AdminRights(), c));
  }
  // Pages are numbered from 1 and hold kPageSize rows. Only the IDs are kept, in the order in
  // which the rows were loaded, so a comparison checks the selection and the sorting at once.
  std::vector<int> Ids(const TSearchCondition& c, int page = 1) {
    WebSearchState search;
    search.Condition = c;
    {
      // The inner block gives the lock back as soon as the rows are in the local search.
      std::lock_guard lock(web_db_lock_);
      LoadResultRows(context_, AdminRights(), search, WebSearchState::kPageSize, page);
    }
    std::vector<int> ids;
    for (const auto& r : search.Rows)
      ids.push_back(r.ID);
    return ids;
  }

  WebRecords records_;
  WebRecordsContext context_;
};

// Both ends are included, so Descending(31, 12) has 20 entries. If from is below to, the list is
// empty.
std::vector<int> Descending(int from, int to) {
  std::vector<int> ids;
  for (int id = from; id >= to; --id)
    ids.push_back(id);
  return ids;
}

std::vector<int> Without(std::vector<int> ids, int id) {
  // std::remove only moves the kept IDs to the front and returns the new end; the erase then cuts
  // off the rest. An ID that does not occur leaves the list as it was.
  ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
  return ids;
}

struct QueryCase {
  const char* name;
  std::vector<WebParam> form;
  std::vector<int> ids;  // every match, ID descending
};

// One instance of the fixture is built for each case, so each query runs on a newly stored log and
// cannot see changes made by another test.
class SearchQueryRunTest : public SearchRecordsTest,
                           public ::testing::WithParamInterface<QueryCase> {};

// Each case starts from raw form fields, so the reading of the form and the query are tested
// together. The count covers all matches, while the IDs cover just the first page.
TEST_P(SearchQueryRunTest, CountAndFirstPageMatchTheCondition) {
  const QueryCase& q = GetParam();
  WebRequest request;
  request.params = q.form;
  core::AMyUserRights rights;
  rights.ChannelScope = 1;
  const auto c = ReadSearchForm(request, rights, 0, std::chrono::year_month_day{});
  EXPECT_EQ(Count(c), static_cast<int>(q.ids.size()));
  // Longer expectations are cut to one page: all 31 matches become IDs 31 down to 12. The 20 has
  // to agree with WebSearchState::kPageSize, which Ids uses.
  const std::size_t first = std::min<std::size_t>(q.ids.size(), 20);
  EXPECT_EQ(Ids(c), std::vector<int>(q.ids.begin(), q.ids.begin() + first));
}

const int kAll = 6 + kFillers;

// Bounds are inclusive: lengths 30 to 120 seconds keep ID 1 (30), ID 5 (60) and ID 2 (120), and
// rings 3 to 4 keep IDs 5 and 6. An empty caller ID alone matches only the empty text of ID 3.
// With a key filter beside it, it matches each caller ID except the null of ID 6. Wildcard
// characters match themselves, so "%" finds only "100%". SQL text in a field is compared as text,
// so it finds ID 5 by its note and nothing elsewhere. The case names become test names, which
// gtest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Edges, SearchQueryRunTest,
    ::testing::Values(
        QueryCase{"all_off", {}, Descending(kAll, 1)},
        QueryCase{"caller_empty_with_keys_matches_every_caller_id",
                  {{"checkcallerid", "1"}, {"checkcalleeid", "1"}, {"calleeid", "12"}},
                  Without(Descending(kAll, 1), 6)},
        QueryCase{"caller_alone_empty", {{"checkcallerid", "1"}}, {3}},
        QueryCase{"in_and_missed", {{"check_in", "1"}, {"check_missed", "1"}}, {6, 5, 2, 1}},
        QueryCase{
            "all_four_directions",
            {{"check_in", "1"}, {"check_out", "1"}, {"check_missed", "1"}, {"check_unknown", "1"}},
            Descending(kAll, 1)},
        QueryCase{"no_upper_length",
                  {{"checksmallerthan", "1"}, {"lensmallerthan", ""}},
                  Descending(kAll, 1)},
        QueryCase{"length_between",
                  {{"checklargerthan", "1"},
                   {"lenlargerthan", "30"},
                   {"checksmallerthan", "1"},
                   {"lensmallerthan", "120"}},
                  {5, 2, 1}},
        QueryCase{"rings_between",
                  {{"checkringslargerthan", "1"},
                   {"ringslargerthan", "3"},
                   {"checkringssmallerthan", "1"},
                   {"ringssmallerthan", "4"}},
                  {6, 5}},
        QueryCase{"percent_literal", {{"checkcallerid", "1"}, {"callerid", "%"}}, {1}},
        QueryCase{"underscore_literal", {{"checkcallerid", "1"}, {"callerid", "_"}}, {2}},
        QueryCase{"star_literal", {{"checkcallerid", "1"}, {"callerid", "*"}}, {4}},
        QueryCase{"bracket_literal", {{"checkcallerid", "1"}, {"callerid", "["}}, {5}},
        QueryCase{"injection_in_comment_is_text",
                  {{"checkcomment", "1"}, {"comment", "' OR 1=1 --"}},
                  {5}},
        QueryCase{"injection_in_every_text_field",
                  {{"checkcallerid", "1"},
                   {"callerid", "' OR 1=1 --"},
                   {"checkagentname", "1"},
                   {"agentname", "' OR 1=1 --"}},
                  {}},
        QueryCase{"injection_in_lists",
                  {{"checkagentids", "1"},
                   {"AgentIDs", "' OR 1=1 --"},
                   {"checklineids", "1"},
                   {"LineIDs", "' OR ''='"}},
                  {}},
        QueryCase{
            "injection_in_range",
            {{"checktime", "1"}, {"startyear", "2024' OR 1=1 --"}, {"endyear", "2024' OR 1=1 --"}},
            {}},
        QueryCase{"range",
                  {{"checktime", "1"},
                   {"startyear", "2024"},
                   {"startmonth", "5"},
                   {"startday", "2"},
                   {"endyear", "2024"},
                   {"endmonth", "5"},
                   {"endday", "4"},
                   {"endhour", "10"}},
                  {4, 3, 2}},
        QueryCase{"lines_trimmed_in_rows_not_in_query",
                  {{"checklineids", "1"}, {"LineIDs", "Support"}},
                  {6, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// With 31 records, page 1 holds IDs 31 to 12 and page 2 holds 11 to 1. Pages past the end and page
// 0 are empty rather than errors. The largest int is tried because the row offset of that page,
// about 43 billion, does not fit in 32 bits and must not wrap round to a real page.
TEST_F(SearchRecordsTest, PagesFollowEachOtherAndTheLastIsShort) {
  EXPECT_EQ(Ids({}, 1), Descending(kAll, kAll - 19));
  EXPECT_EQ(Ids({}, 2), Descending(kAll - 20, 1));
  EXPECT_TRUE(Ids({}, 3).empty());
  EXPECT_TRUE(Ids({}, 2147483647).empty());
  EXPECT_TRUE(Ids({}, 0).empty());
}

TEST_F(SearchRecordsTest, RowsCarryTrimmedTextsAndTheDirection) {
  WebSearchState search;
  search.Condition.ChannelFilterOn = true;
  // Channels 3 and 1 select IDs 5, 4 and 1 in this order. Rows[2] is therefore the first stored
  // record and Rows[1] the one with call type 3.
  search.Condition.Channels = {3, 1};
  LoadResultRows(context_, AdminRights(), search, 20, 1);
  ASSERT_EQ(search.Rows.size(), 3u);
  const TRecordInfo& ann = search.Rows[2];
  EXPECT_EQ(ann.ID, 1);
  // The log holds " Sales " with blanks on both sides; they are taken off when the row is loaded.
  EXPECT_EQ(ann.LineID, "Sales");
  EXPECT_EQ(ann.DirectionPicture, "callin.gif");
  EXPECT_EQ(ann.DirectionText, "Inbound");
  EXPECT_EQ(ann.Chan, 3);
  EXPECT_EQ(ann.StartDate, "2024-05-01");
  EXPECT_EQ(ann.StartTime, "10:00:00");
  EXPECT_EQ(ann.AgentID, "A3");
  EXPECT_EQ(ann.Rings, 2);
  EXPECT_EQ(ann.CallerID, "100%");
  EXPECT_EQ(ann.DuringTime, "00:00:30");
  EXPECT_EQ(ann.WaveFilePath, "2024\\05\\rec3.wav");
  EXPECT_EQ(ann.SeqID, "S3");
  // Call type 3 is a known value with its own picture and text, unlike the type 9 set below. The
  // picture name has to be spelled as it stands here.
  EXPECT_EQ(search.Rows[1].DirectionPicture, "unknowdirection.gif");
  EXPECT_EQ(search.Rows[1].DirectionText, "unknown");

  // A direct update is used to give ID 4 a call type that has no direction. The row must still be
  // listed, with picture and text left empty.
  auto db = core::OpenSqliteFile(call_log_.CallLogDbPath());
  ASSERT_TRUE(db);
  *db << "update CallLogTable set CallType = 9 where ID = 4";
  LoadResultRows(context_, AdminRights(), search, 20, 1);
  ASSERT_EQ(search.Rows.size(), 3u);
  EXPECT_EQ(search.Rows[1].DirectionPicture, "");
  EXPECT_EQ(search.Rows[1].DirectionText, "");
}

// Channels 3 and 7 give IDs 1, 3, 4 and 6. The inbound call is looked up by its caller ID "100%",
// and the outbound call by the dialled "9912" in its DTMF field. ID 4 has a number that is not in
// the book and ID 6 has none, so both stay without a name.
TEST_F(SearchRecordsTest, RemoteNameFromThePhoneBookOnlyWhenEnabled) {
  const auto book = home_.path() / "System" / "PhoneBook.dat";
  ASSERT_TRUE(core::EnsurePhoneBookDatabase(book));
  {
    // The block ends the life of this connection before the rows are loaded, so the lookup does
    // not compete with an open handle of the test.
    auto db = core::OpenSqliteFile(book);
    ASSERT_TRUE(db);
    *db << "insert into PhoneBookTable (PersonName, PhoneNum1, PhoneNum2) values "
           "('Caller Ann', '100%', ''), ('Dialled Eve', '9912', '')";
  }
  WebSearchState search;
  search.Condition.ChannelFilterOn = true;
  search.Condition.Channels = {3, 7};
  LoadResultRows(context_, AdminRights(), search, 20, 1);
  // The book already holds matching entries at this point, so empty names prove that the switch is
  // obeyed and not that nothing was found.
  for (const auto& r : search.Rows)
    EXPECT_EQ(r.RemoteName, "") << r.ID;

  state_.SystemSettings.update([](core::Settings& s) { s.FuncControl.PhoneBookEnable = true; });
  LoadResultRows(context_, AdminRights(), search, 20, 1);
  std::map<int, std::string> names;
  for (const auto& r : search.Rows)
    names[r.ID] = r.RemoteName;
  // Comparing the whole map also fails if a row is absent or an extra one appears, which a check
  // of single names would miss.
  EXPECT_EQ(names,
            (std::map<int, std::string>{{1, "Caller Ann"}, {3, "Dialled Eve"}, {4, ""}, {6, ""}}));
}

// The path leads into a folder that does not exist. The count reports this as -1, so a caller can
// tell it from a search without matches, while the row list is simply empty.
TEST_F(SearchRecordsTest, MissingDatabaseCountsMinusOne) {
  state_.SystemSettings.update([this](core::Settings& s) {
    s.DBInfo.LocalAccess = false;
    s.DBInfo.UserAccessPath = (home_.path() / "nowhere" / "CallLog.dat").string();
  });
  EXPECT_EQ(Count({}), -1);
  EXPECT_TRUE(Ids({}).empty());
}

// Agents.dat accepts the empty and the repeated name, so the loader has to drop the one and merge
// the other. The result is sorted by character code, which puts "<" before the letters. Names come
// back raw; escaping belongs to the page.
TEST_F(SearchRecordsTest, AgentNamesOnlyWithAgentRightsAndAllowed) {
  const auto file = home_.path() / "System" / "Agents.dat";
  for (const char* name : {"Bob", "Ann", "", "Ann", "<b>Zed</b>"}) {
    core::AgentRecord agent;
    agent.AgentName = name;
    ASSERT_EQ(core::InsertAgent(file, agent), core::AgentWrite::kDone);
  }
  core::AMyUserRights all;
  all.ChannelScope = 1;
  all.AgentScope = 1;
  EXPECT_TRUE(LoadAgentNames(context_, all).empty());  // agent rights not in force
  state_.AgentRightsMode = 1;
  EXPECT_EQ(LoadAgentNames(context_, all), (std::vector<std::string>{"<b>Zed</b>", "Ann", "Bob"}));
  core::AMyUserRights listed;
  // Scope 2 limits the names to the user's own list, and only those that also exist in Agents.dat
  // are returned. "Nobody" therefore disappears.
  listed.ChannelScope = 1;
  listed.AgentScope = 2;
  listed.Agents = {"Bob", "Nobody"};
  EXPECT_EQ(LoadAgentNames(context_, listed), (std::vector<std::string>{"Bob"}));
}

// Inbound and missed calls are IDs 1, 2, 5 and 6, which gives four records on one page. The search
// is stored in the session, and a later request with an empty form replaces it: 31 records then
// need two pages.
TEST_F(SearchRecordsTest, SearchStoresTheConditionCountAndOrder) {
  AddUser("admin", "", 1);
  Browser browser = LoggedOn("admin");
  const auto reply = browser.PostForm("/search", {{"check_in", "1"}, {"check_missed", "1"}});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  const WebSearchState search = SearchOf("admin");
  EXPECT_TRUE(search.Searched);
  EXPECT_EQ(search.Condition.Inbound, 1);
  EXPECT_EQ(search.Condition.Missed, 1);
  EXPECT_EQ(search.RecordCount, 4);
  EXPECT_EQ(search.PageCount, 1);
  EXPECT_EQ(search.CurrentPage, 1);
  EXPECT_EQ(search.Order, core::records::WebResultOrder{});
  // After a search each sort column starts with direction 1, except column 1, which has 0. The
  // array is compared as a whole, so a direction left over from an earlier sort would be noticed.
  std::array<int, WebSearchState::kSortColumns> directions;
  directions.fill(1);
  directions[1] = 0;
  EXPECT_EQ(search.SortDirections, directions);
  EXPECT_NE(WebLog().find("User [admin] ran a query"), std::string::npos);

  ASSERT_TRUE(browser.PostForm("/search", {}));
  const WebSearchState all = SearchOf("admin");
  EXPECT_EQ(all.RecordCount, kAll);
  EXPECT_EQ(all.PageCount, 2);
}

// The form asks for channels outside the user's list and for impossible numbers. Only channel 3
// survives, which matches IDs 1 and 4.
TEST_F(SearchRecordsTest, SearchWithinTheUsersChannels) {
  AddUser("limited", "3|5");
  Browser browser = LoggedOn("limited");
  ASSERT_TRUE(browser.PostForm("/search", {{"checkchannels", "1"},
                                           {"Channels", "3"},
                                           {"Channels", "7"},
                                           {"Channels", "0"},
                                           {"Channels", "-1"},
                                           {"Channels", "999999"}}));
  WebSearchState search = SearchOf("limited");
  EXPECT_EQ(search.Condition.Channels, std::vector<int>{3});
  EXPECT_EQ(search.RecordCount, 2);

  ASSERT_TRUE(browser.PostForm("/search", {{"checkchannels", "1"}, {"Channels", "7"}}));
  search = SearchOf("limited");
  // The filter has to stay on although its list is empty. If an empty list switched it off, a
  // request for the forbidden channel 7 would show calls instead of none.
  EXPECT_TRUE(search.Condition.ChannelFilterOn);
  EXPECT_TRUE(search.Condition.Channels.empty());
  EXPECT_EQ(search.RecordCount, 0);
  EXPECT_EQ(search.PageCount, 0);

  ASSERT_TRUE(browser.PostForm("/search", {}));
  search = SearchOf("limited");
  // A form without a channel filter is still narrowed to the user's own channels, which match IDs
  // 1, 2 and 4.
  EXPECT_EQ(search.Condition.Channels, (std::vector<int>{3, 5}));
  EXPECT_EQ(search.RecordCount, 3);
}

// A search by a user without channels still counts as done, so the session shows an empty result
// and not the state before a first search.
TEST_F(SearchRecordsTest, UserWithoutScopeGetsNoResult) {
  AddUser("nobody", "");
  Browser browser = LoggedOn("nobody");
  ASSERT_TRUE(browser.PostForm("/search", {}));
  const WebSearchState search = SearchOf("nobody");
  EXPECT_TRUE(search.Searched);
  EXPECT_EQ(search.RecordCount, 0);
  EXPECT_EQ(search.PageCount, 0);
  EXPECT_TRUE(search.Rows.empty());
}

// The form repeats channels 1 to 150 over and over. Duplicates are dropped and the list stops at a
// hundred entries, so the last one kept is 100.
TEST_F(SearchRecordsTest, OversizedChannelListsKeepAHundred) {
  AddUser("admin", "", 1);
  Browser browser = LoggedOn("admin");
  std::vector<WebParam> form{{"checkchannels", "1"}};
  for (int i = 0; i < 4000; ++i)
    form.push_back({"Channels", std::to_string(i % 150 + 1)});
  const auto reply = browser.PostForm("/search", form);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  WebSearchState search = SearchOf("admin");
  ASSERT_EQ(search.Condition.Channels.size(), 100u);
  EXPECT_EQ(search.Condition.Channels.back(), 100);
  EXPECT_EQ(search.RecordCount, kAll);  // channels 1, 2, 3, 5 and 7 are among them

  // Ten thousand values are more than a form may carry: refused, and the
  // session's search stays as it was.
  form.resize(1);
  for (int i = 1; i <= 10000; ++i)
    form.push_back({"Channels", std::to_string(i)});
  const auto refused = browser.PostForm("/search", form);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->status, 200);
  // The comparison uses the copy taken before the refused request, so even a partly stored
  // condition would show.
  EXPECT_EQ(SearchOf("admin").Condition, search.Condition);
}

// The search moves on by one character after a hit, so overlapping hits are counted too. An empty
// word would match at each position; callers pass field names.
std::size_t Occurrences(const std::string& text, std::string_view word) {
  std::size_t n = 0;
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    ++n;
  return n;
}

// Names from the agent file and from the channel table are shown inside attributes and as text, so
// both need escaping. The checks look for the raw markup, which must be absent, and for the
// escaped form, which must be present.
TEST_F(SearchRecordsTest, SearchPageEscapesNamesAndLimitsTheLists) {
  state_.AgentRightsMode = 1;
  AddUser("admin", "", 1);
  {
    core::AgentRecord agent;
    agent.AgentName = "<script>alert(1)</script>";
    ASSERT_EQ(core::InsertAgent(home_.path() / "System" / "Agents.dat", agent),
              core::AgentWrite::kDone);
  }
  {
    // The channel table is changed under its own lock, and the block releases it before the page
    // is requested.
    std::lock_guard lock(state_.ChannelTableLock);
    state_.ChannelTable.ChannelCount = 150;
    for (int i = 0; i < 150; ++i)
      state_.ChannelTable.rows[i].LinePro.LineName = "L" + std::to_string(i + 1);
    state_.ChannelTable.rows[0].LinePro.LineName = " \"><img src=x onerror=alert(1)> ";
    // A blank name is left out of the list. The hundred names are thus the markup name of row 0
    // and L3 to L101, which is why L101 is the last one offered and L102 is not.
    state_.ChannelTable.rows[1].LinePro.LineName = "  ";
  }
  Browser browser = LoggedOn("admin");
  const auto reply = browser.Get("/Search.html");
  ASSERT_TRUE(reply);
  const std::string& page = reply->body;
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  EXPECT_EQ(page.find("<img src=x"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
  EXPECT_EQ(page.find("{%"), std::string::npos) << "a placeholder left unfilled";

  // Every channel is offered; line names stop at a hundred.
  EXPECT_NE(page.find("<option value=\"150\">150</option>"), std::string::npos);
  EXPECT_NE(page.find("<option value=\"L101\">L101</option>"), std::string::npos);
  EXPECT_EQ(page.find("<option value=\"L102\">"), std::string::npos);
  // The leading name=" keeps "callerid" from being counted inside "checkcallerid". One occurrence
  // of each shows that a field is neither lost nor drawn twice.
  for (const char* field : {"name=\"checkcallerid\"", "name=\"callerid\"", "name=\"checkcalleeid\"",
                            "name=\"calleeid\"", "name=\"checkagentname\"", "name=\"agentname\"",
                            "name=\"checkringslargerthan\"", "name=\"ringssmallerthan\"",
                            "name=\"check_unknown\"", "name=\"checklineids\"", "name=\"LineIDs\"",
                            "name=\"checkagentids\"", "name=\"AgentIDs\"", "colspan=\"4\""})
    EXPECT_EQ(Occurrences(page, field), 1u) << field;
}

// Only filters whose column is shown may appear. The user's channel 200 lies beyond the eight
// channels of the table, so the select must close directly after 5.
TEST_F(SearchRecordsTest, SearchPageFollowsTheShownColumnsAndTheChannelList) {
  AddUser("limited", "3|5|200");
  state_.ChannelTable.ChannelCount = 8;
  state_.MonColumnSet.update([](core::AMonColumnsInfo& set) {
    // The channel and length columns alone.
    set.Shown[0] = set.Defined[0];
    set.Shown[1] = set.Defined[7];
    set.ShownCount = 2;
  });
  Browser browser = LoggedOn("limited");
  const auto reply = browser.Get("/Search.html");
  ASSERT_TRUE(reply);
  const std::string& page = reply->body;
  EXPECT_NE(page.find("style=\"width: 80px;\"><option value=\"3\">3</option><option "
                      "value=\"5\">5</option></select>"),
            std::string::npos);
  // These words are searched without the name=" in front, so a leftover label or script reference
  // would be found as well.
  for (const char* absent : {"checkcallerid", "checkcalleeid", "checkagentname",
                             "checkringslargerthan", "check_in", "LineIDs", "AgentIDs"})
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  // The width of the table follows the number of filters: 2 here against 4 on the full page.
  EXPECT_NE(page.find("colspan=\"2\""), std::string::npos);
  EXPECT_NE(page.find(">today</option>"), std::string::npos);
  EXPECT_NE(page.find(">last quarter</option>"), std::string::npos);
}

}  // namespace
}  // namespace kelvane::web
