// The web statistics on a real CallLog.dat over HTTP on 127.0.0.1: the
// STATISTIC page, the totals of each period, the user's channels, bad
// custom times and an unreachable database.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "core/accounts/users_table.h"
#include "core/db/agent_table.h"
#include "core/db/call_log_db.h"
#include "core/state/core_state.h"
#include "web/request_dispatcher.h"
#include "web/session_table.h"
#include "web/statistic_form.h"
#include "web/web_login.h"
#include "web/web_records.h"
#include "web/web_request.h"
#include "web/web_server.h"
#include "web_test_server.h"

namespace kelvane::web {
namespace {

// Wednesday 2024-06-12, 12:00:00 UTC.
constexpr std::chrono::seconds kNow{1'718'193'600};
// The two messages differ from each other and from the page's own wording, so a test can tell
// which failure the server reported.
constexpr const char* kBadTime = "BAD TIME";
constexpr const char* kReadFailed = "READ FAILED";

using web_test::Browser;

// A result line: the colour, then the cells No., channel, calls, inbound,
// outbound, missed, total and average length.
struct Line {
  // Holds the colour with its leading "#", as in "#f5fafa".
  std::string color;
  std::vector<std::string> cells;
  // Comparing two vectors of lines in EXPECT_EQ needs this operator.
  friend bool operator==(const Line&, const Line&) = default;
};

// gtest uses this operator to print a line when a comparison fails; without it the output would be
// raw bytes. It has to be in the namespace of Line to be found.
std::ostream& operator<<(std::ostream& out, const Line& line) {
  out << line.color;
  for (const auto& cell : line.cells)
    out << " | " << cell;
  return out;
}

// The table is read by searching for tags, not by parsing HTML, so a change in how the page writes
// its rows or cells has to be followed here. A page without figure lines gives an empty vector.
std::vector<Line> ResultLines(const std::string& page) {
  std::vector<Line> lines;
  // The figure lines; the column heads' line quotes its colour.
  constexpr std::string_view kRow = "<tr bgcolor=#";
  for (auto at = page.find(kRow); at != std::string::npos; at = page.find(kRow, at + 1)) {
    Line line;
    const auto end = page.find("</tr>", at);
    // Stepping back by one character keeps the "#" in the colour, because kRow ends with it.
    const auto color = at + kRow.size() - 1;
    line.color = page.substr(color, page.find('>', at) - color);
    // When no further cell exists, find returns npos, the largest value, so the comparison with
    // end stops the loop as it does for a cell of the next row.
    for (auto cell = page.find("<td", at); cell < end; cell = page.find("<td", cell + 1)) {
      const auto open = page.find('>', cell) + 1;
      line.cells.push_back(page.substr(open, page.find("</td>", open) - open));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The lines of rows "2" and "9" with these figures.
std::vector<Line> TwoAndNine(std::vector<std::string> two, std::vector<std::string> nine) {
  // The callers give just the six figures; the running number and the channel are put in front
  // here. Row colours alternate, starting with #f5fafa.
  two.insert(two.begin(), {"1", "2"});
  nine.insert(nine.begin(), {"2", "9"});
  return {{"#f5fafa", two}, {"#ffffff", nine}};
}
// A channel without calls in the period still gets a line, with these figures.
const std::vector<std::string> kZeros{"0", "0", "0", "0", "00:00:00", "00:00:00"};

// Line name and wave path are the same for each call, since the totals tested here depend on
// channel, type, time and length only.
core::ACallLogInfo Call(std::string date, std::string time, int chan, int type,
                        std::string during) {
  core::ACallLogInfo r;
  r.StartDate = std::move(date);
  r.StartTime = std::move(time);
  r.Chan = chan;
  r.CallType = type;
  r.DuringTime = std::move(during);
  r.LineID = "Line";
  r.WaveFilePath = "rec.wav";
  return r;
}

// Each test gets its own log, users and running server. The clock stands at kNow, so "today" and
// the other periods always cover the same dates.
class StatisticsTest : public web_test::WebServerTest {
 protected:
  StatisticsTest()
      : WebServerTest("kelvane-web-statistics", kNow),
        records_(state_, call_log_, web_db_lock_, clock_, login_.Sessions(), dispatcher_) {
    // The channel count must be set before a page is asked for: it decides how many lines an
    // administrator sees and that channel 200 does not exist.
    state_.ChannelTable.ChannelCount = 16;
    state_.Texts.update([](core::MessageTexts& texts) {
      texts[core::TextId::WebStatBadTime] = kBadTime;
      texts[core::TextId::WebStatReadFailed] = kReadFailed;
    });
    // Several calls sit right on a border: Monday 2024-06-10 at midnight, the last second of 2023
    // and the first second of 2024. Channel 12 belongs to no listed user, so its five minutes may
    // appear only for the administrator. Adding a call changes the totals of each period that
    // covers it.
    const std::vector<core::ACallLogInfo> records{
        Call("2024-06-12", "09:00:00", 2, 0, "00:01:00"),
        Call("2024-06-12", "09:10:00", 2, 2, "00:00:30"),
        Call("2024-06-12", "09:20:00", 9, 4, "00:00:10"),
        Call("2024-06-12", "09:30:00", 12, 1, "00:05:00"),
        Call("2024-06-12", "09:40:00", 9, 1, "00:00:21"),
        Call("2024-06-11", "10:00:00", 2, 1, "00:02:00"),
        Call("2024-06-10", "00:00:00", 9, 0, "00:00:05"),
        Call("2024-06-05", "10:00:00", 2, 0, "00:00:40"),
        Call("2024-05-20", "10:00:00", 9, 3, "01:00:00"),
        Call("2023-12-31", "23:59:59", 2, 0, "00:00:07"),
        Call("2024-01-01", "00:00:00", 9, 2, "00:00:00"),
    };
    // A constructor cannot use ASSERT_*, so a failed insert is recorded and the set-up continues.
    EXPECT_EQ(call_log_.InsertCallLogs(records), 0);
    AddUser("limited", "2|9");
    // This list is out of order and names a channel beyond the sixteen, for the tests of ordering
    // and of channels that do not exist.
    AddUser("unsorted", "9|200|2");
    AddUser("admin", "", 1);
    AddUser("nobody", "");
    StartServer();
  }

  // The server stops before records_ is destroyed, because the body runs ahead of the members'
  // destruction.
  ~StatisticsTest() override { StopServer(); }

  void AddUser(const std::string& name, const std::string& search_right, long long admin = 0) {
    core::UserRow row;
    row.UserName = name;
    row.Admin = admin;
    row.SearchRight = search_right;
    SaveUser(row, "pw");
  }

  // Points the log to a folder that does not exist while the server is running. Tests call it
  // after the logon, so that only the statistics request meets the lost log.
  void LoseTheDatabase() {
    state_.SystemSettings.update([this](core::Settings& s) {
      s.DBInfo.LocalAccess = false;
      s.DBInfo.UserAccessPath = (home_.path() / "nowhere" / "CallLog.dat").string();
    });
  }

  WebRecords records_;
};

struct PeriodCase {
  const char* name;
  std::vector<WebParam> form;
  std::vector<Line> lines;
};

class StatisticsPeriodTest : public StatisticsTest,
                             public ::testing::WithParamInterface<PeriodCase> {};

// The user sees channels 2 and 9, so each case expects exactly two lines, even for a period
// without calls.
TEST_P(StatisticsPeriodTest, TotalsOfTheUsersChannels) {
  Browser browser = LoggedOn("limited");
  const auto reply = browser.PostForm("/statistic", GetParam().form);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(ResultLines(reply->body), GetParam().lines);
  EXPECT_EQ(reply->body.find("{%"), std::string::npos) << "a placeholder left unfilled";
}

// Missed calls have their own column and are left out of calls and lengths: today channel 2 has
// one call of 00:01:00, and its missed 30 seconds are not added. A type 4 call counts as a call
// but in no direction. Averages are cut to whole seconds: channel 9 has 10 + 21 = 31 seconds
// today, and half of that is shown as 15. For this year it has 3636 seconds in 4 calls, which is
// 909 or 00:15:09. Custom ranges include both ends, and blanks around the choice or the times are
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Periods, StatisticsPeriodTest,
    ::testing::Values(PeriodCase{"today",
                                 {{"seltime", " today "}},
                                 TwoAndNine({"1", "1", "0", "1", "00:01:00", "00:01:00"},
                                            {"2", "0", "1", "0", "00:00:31", "00:00:15"})},
                      PeriodCase{"yesterday",
                                 {{"seltime", "yesterday"}},
                                 TwoAndNine({"1", "0", "1", "0", "00:02:00", "00:02:00"}, kZeros)},
                      PeriodCase{"thisweek",
                                 {{"seltime", "thisweek"}},
                                 TwoAndNine({"2", "1", "1", "1", "00:03:00", "00:01:30"},
                                            {"3", "1", "1", "0", "00:00:36", "00:00:12"})},
                      PeriodCase{"lastweek",
                                 {{"seltime", "lastweek"}},
                                 TwoAndNine({"1", "1", "0", "0", "00:00:40", "00:00:40"}, kZeros)},
                      PeriodCase{"thismonth",
                                 {{"seltime", "thismonth"}},
                                 TwoAndNine({"3", "2", "1", "1", "00:03:40", "00:01:13"},
                                            {"3", "1", "1", "0", "00:00:36", "00:00:12"})},
                      PeriodCase{"lastmonth",
                                 {{"seltime", "lastmonth"}},
                                 TwoAndNine(kZeros, {"1", "0", "0", "0", "01:00:00", "01:00:00"})},
                      PeriodCase{"thisyear",
                                 {{"seltime", "thisyear"}},
                                 TwoAndNine({"3", "2", "1", "1", "00:03:40", "00:01:13"},
                                            {"4", "1", "1", "1", "01:00:36", "00:15:09"})},
                      PeriodCase{"lastyear",
                                 {{"seltime", "lastyear"}},
                                 TwoAndNine({"1", "1", "0", "0", "00:00:07", "00:00:07"}, kZeros)},
                      PeriodCase{"custom_with_a_blank",
                                 {{"seltime", "custom"},
                                  {"fromtome", "2024-06-12 09:10:00"},
                                  {"timeto", "2024-06-12 09:30:00"}},
                                 TwoAndNine({"0", "0", "0", "1", "00:00:00", "00:00:00"},
                                            {"1", "0", "0", "0", "00:00:10", "00:00:10"})},
                      PeriodCase{"custom_joined",
                                 {{"seltime", "custom"},
                                  {"fromtome", " 2023-12-31 23:59:59 "},
                                  {"timeto", "2024-01-0100:00:00"}},
                                 TwoAndNine({"1", "1", "0", "0", "00:00:07", "00:00:07"},
                                            {"0", "0", "0", "1", "00:00:00", "00:00:00"})},
                      PeriodCase{"unknown_choice_counts_nothing",
                                 {{"seltime", "thisquarter"}},
                                 TwoAndNine(kZeros, kZeros)}),
    [](const auto& info) { return std::string(info.param.name); });

// An administrator has no channel list and gets one line for each of the sixteen channels, with or
// without calls.
TEST_F(StatisticsTest, EveryChannelForAUserWhoSeesAll) {
  Browser browser = LoggedOn("admin");
  const auto reply = browser.PostForm("/statistic", {{"seltime", "today"}});
  ASSERT_TRUE(reply);
  const std::vector<Line> lines = ResultLines(reply->body);
  // ASSERT stops here on a wrong number of lines, because lines[11] below would otherwise read
  // past the end.
  ASSERT_EQ(lines.size(), 16u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].cells.at(0), std::to_string(i + 1));
    EXPECT_EQ(lines[i].cells.at(1), std::to_string(i + 1));
  }
  // Index 11 is channel 12. Even indexes have the tinted colour and odd ones white.
  EXPECT_EQ(lines[11].color, "#ffffff");
  EXPECT_EQ(lines[11].cells,
            (std::vector<std::string>{"12", "12", "1", "0", "1", "0", "00:05:00", "00:05:00"}));
}

// The user's list is 9, 200, 2. The result is sorted by channel and leaves out 200, so it equals
// the table of a user with the list 2, 9. The selection list on the STATISTIC page keeps the
// user's order instead.
TEST_F(StatisticsTest, ListedChannelsThatExistInChannelOrder) {
  Browser browser = LoggedOn("unsorted");
  const auto reply = browser.PostForm("/statistic", {{"seltime", "today"}});
  ASSERT_TRUE(reply);
  EXPECT_EQ(ResultLines(reply->body), TwoAndNine({"1", "1", "0", "1", "00:01:00", "00:01:00"},
                                                 {"2", "0", "1", "0", "00:00:31", "00:00:15"}));
}

TEST_F(StatisticsTest, NoScopeGivesAnEmptyTableWithoutAQuery) {
  Browser browser = LoggedOn("nobody");
  // With the log out of reach, an attempted query would show up as READ FAILED, so the missing
  // message proves that none was made.
  LoseTheDatabase();  // a query would show the failure
  const auto reply = browser.PostForm("/statistic", {{"seltime", "today"}});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_TRUE(ResultLines(reply->body).empty());
  EXPECT_EQ(reply->body.find(kReadFailed), std::string::npos);
  // The closing tag shows that the page was sent to its end and not broken off at the empty table.
  EXPECT_NE(reply->body.find("</html>"), std::string::npos);
}

// Lines full of zeros would look like a day without calls, so the message has to replace the lines
// altogether. The status stays 200, and the failure is visible in the page only.
TEST_F(StatisticsTest, AnUnreachableDatabaseShowsTheFailureNeverZeros) {
  Browser browser = LoggedOn("limited");
  LoseTheDatabase();
  const auto reply = browser.PostForm("/statistic", {{"seltime", "today"}});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_NE(reply->body.find(">READ FAILED</td></tr>"), std::string::npos);
  EXPECT_TRUE(ResultLines(reply->body).empty());
}

TEST_F(StatisticsTest, BadCustomTimesShowTheErrorWithoutAQuery) {
  Browser browser = LoggedOn("limited");
  LoseTheDatabase();  // a query would show the read failure instead
  // The values cover an empty text, a day that does not exist, hour 24, minute 60, a one-digit
  // month, two blanks, a "T" as separator, a missing time, a sign in the year and plain SQL text.
  for (const char* bad : {"", "2024-02-30 00:00:00", "2024-06-12 24:00:00", "2024-06-12 10:60:00",
                          "2024-6-12 10:00:00", "2024-06-12  10:00:00", "2024-06-12T10:00:00",
                          "2024-06-12", "+024-06-12 10:00:00", "' OR 1=1 --"}) {
    // Adds the value to the message of a failed check, since all values share the same lines
    // below.
    SCOPED_TRACE(bad);
    // Each bad value is tried as the start and as the end, with a good time on the other side, so
    // both fields must be checked.
    for (const bool bad_end : {false, true}) {
      const std::string good = "2024-06-12 10:00:00";
      const auto reply = browser.PostForm("/statistic", {{"seltime", "custom"},
                                                         {"fromtome", bad_end ? good : bad},
                                                         {"timeto", bad_end ? bad : good}});
      ASSERT_TRUE(reply);
      EXPECT_NE(reply->body.find(">BAD TIME</td></tr>"), std::string::npos);
      EXPECT_EQ(reply->body.find(kReadFailed), std::string::npos);
      EXPECT_TRUE(ResultLines(reply->body).empty());
    }
  }
}

// The result has no blank between date and time, whichever form was entered. The 29th of February
// is valid in 2024 but not in 2023, so the calendar is checked and not just the digits.
TEST(StatisticFormTest, GoodTimesInBothFormsJoin) {
  EXPECT_EQ(JoinedMomentText("2024-02-29 23:59:59"), "2024-02-2923:59:59");
  EXPECT_EQ(JoinedMomentText("2024-02-2900:00:00"), "2024-02-2900:00:00");
  EXPECT_EQ(JoinedMomentText("2023-02-29 00:00:00"), std::nullopt);
}

// Counts overlapping hits as well, because the search resumes one character after the last hit.
std::size_t Occurrences(const std::string& text, std::string_view word) {
  std::size_t n = 0;
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    ++n;
  return n;
}

// Agent names appear both as an option's value and as its text, so the expected string checks the
// escaping in both places. The channels are offered in the order of the user's list, 9 before 2.
TEST_F(StatisticsTest, StatisticPageOffersTheUsersChannelsAndEscapedAgents) {
  state_.AgentRightsMode = 1;
  for (const char* name : {"<script>alert(1)</script>", "\"><img src=x>", "Ann"}) {
    core::AgentRecord agent;
    agent.AgentName = name;
    ASSERT_EQ(core::InsertAgent(home_.path() / "System" / "Agents.dat", agent),
              core::AgentWrite::kDone);
  }
  Browser browser = LoggedOn("unsorted");
  const auto reply = browser.Get("/Statistic.html");
  // Without a reply the page is an empty string, so the searches below fail as expectations
  // instead of dereferencing nothing.
  const std::string page = reply ? reply->body : std::string();
  EXPECT_EQ(page.find("{%"), std::string::npos) << "a placeholder left unfilled";
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  EXPECT_EQ(page.find("<img src=x"), std::string::npos);
  EXPECT_NE(page.find("<option value=\"&lt;script&gt;alert(1)&lt;/script&gt;\">"
                      "&lt;script&gt;alert(1)&lt;/script&gt;</option>"),
            std::string::npos);
  EXPECT_NE(page.find(">Ann</option>"), std::string::npos);
  // Channel 200 does not exist: not offered.
  EXPECT_NE(page.find("<select name=\"Channels\" multiple size=\"26\" style=\"width: 120px;\">"
                      "<option value=\"9\">9</option><option value=\"2\">2</option></select>"),
            std::string::npos);
  // Each control may occur only once, since a doubled name would send two values for the same
  // field.
  for (const char* field :
       {"action=\"Statistic\"", "name=\"seltime\"", "value=\"custom\"", "name=\"fromtome\"",
        "name=\"timeto\"", "name=\"checklargerthan\"", "name=\"lensmallerthan\"",
        "name=\"direction\" value=\"missed\"", "name=\"checkchannels\"", "name=\"checkagentids\"",
        "name=\"AgentIDs\"", "name=\"submit\""})
    EXPECT_EQ(Occurrences(page, field), 1u) << field;
  EXPECT_NE(page.find("href=\"Search.html\""), std::string::npos);
}

}  // namespace
}  // namespace kelvane::web
