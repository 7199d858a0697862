// What each page that draws call records shows to users whose rights are
// limited to some channels, some agents or some directions, before and after
// a search, over real HTTP on 127.0.0.1 on a real CallLog.dat: no page lists,
// counts or grades a record outside the user's rights, whatever path built
// its condition.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <soci/soci.h>

#include "core/accounts/user_row.h"
#include "core/db/sqlite_file.h"
#include "core/model/call_log_info.h"
#include "result_web_fixture.h"

namespace kelvane::web {
namespace {

using result_test::Browser;

constexpr int kRightsChannels[] = {1, 2, 4, 6};
constexpr const char* kRightsAgents[] = {"Ann", "Bob"};

// The record IDs of a page: those its links carry (play, download, delete).
std::set<int> LinkedRecordIds(const std::string& page) {
  std::set<int> ids;
  const std::string key = "rid=";
  for (auto at = page.find(key); at != std::string::npos; at = page.find(key, at + 1)) {
    ids.insert(std::stoi(page.substr(at + key.size())));
  }
  return ids;
}

// The figure lines of a statistics page by channel name: calls, inbound,
// outbound, missed.
std::map<std::string, std::vector<std::string>> StatisticFigures(const std::string& page) {
  std::map<std::string, std::vector<std::string>> figures;
  constexpr std::string_view kRow = "<tr bgcolor=#";
  for (auto at = page.find(kRow); at != std::string::npos; at = page.find(kRow, at + 1)) {
    const auto end = page.find("</tr>", at);
    std::vector<std::string> cells;
    for (auto cell = page.find("<td", at); cell < end; cell = page.find("<td", cell + 1)) {
      const auto open = page.find('>', cell) + 1;
      cells.push_back(page.substr(open, page.find("</td>", open) - open));
    }
    if (cells.size() >= 6) figures[cells[1]] = {cells[2], cells[3], cells[4], cells[5]};
  }
  return figures;
}

struct LimitedUser {
  const char* name;
  const char* search_right;  // SearchRight
  const char* agent_right;   // SearchRight2
  const char* directions;    // ReserveStr
  bool (*allows)(const core::ACallLogInfo&);
  std::vector<std::string> statistic_rows;  // the channels of the statistics table
};

const LimitedUser kLimitedUsers[] = {
    {"channels",
     "2|4",
     "",
     "",
     [](const core::ACallLogInfo& r) { return r.Chan == 2 || r.Chan == 4; },
     {"2", "4"}},
    {"agent",
     "",
     "Ann",
     "",
     [](const core::ACallLogInfo& r) { return r.AgentName == "Ann"; },
     {"1", "2", "3", "4", "5", "6", "7", "8"}},
    {"direction",
     "all",
     "",
     "1000",
     [](const core::ACallLogInfo& r) { return r.CallType == 0; },
     {"1", "2", "3", "4", "5", "6", "7", "8"}},
};

// Records of every channel, agent and direction (two of each), a grading of
// every call, and a user whose rights are limited in one way.
class LimitedUserPagesTest : public result_test::ResultWebTest,
                             public ::testing::WithParamInterface<LimitedUser> {
 protected:
  LimitedUserPagesTest() {
    state_.AgentRightsMode = 1;
    state_.ChannelTable.ChannelCount = 8;
    for (int copy = 0; copy < 2; ++copy) {
      for (const int chan : kRightsChannels) {
        for (const char* agent : kRightsAgents) {
          for (int type = 0; type < 3; ++type) {
            core::ACallLogInfo r;
            r.Chan = chan;
            r.AgentName = agent;
            r.CallType = type;
            r.StartDate = "2026-05-20";
            r.StartTime = "10:00:" + std::to_string(10 + stored_.size());
            r.DuringTime = "00:01:00";
            r.LineID = "line";
            r.WaveFilePath = "rec.wav";
            r.SeqID = "S" + std::to_string(stored_.size() + 1);
            stored_.push_back(r);
          }
        }
      }
    }
    EXPECT_EQ(call_log_.InsertCallLogs(stored_), 0);
    const std::string_view ddl[] = {
        "create table GradeDetail(SessionID text, InfoType integer, Seq integer, Str1 text, "
        "Str2 text, Int1 integer, Float1 real, Float2 real)"};
    EXPECT_TRUE(core::CreateSqliteDatabase(home_.path() / "System/GradeDetail.dat", ddl, 0644,
                                           [&](soci::session& db) {
                                             for (const auto& r : stored_)
                                               db << "insert into GradeDetail values ('" + r.SeqID +
                                                         "', 1, 1, 'crit', 'd', 10, 5, 50)";
                                             return true;
                                           }));

    const LimitedUser& user = GetParam();
    core::UserRow row;
    row.UserName = user.name;
    row.ViewRight = "yes";
    row.SearchRight = user.search_right;
    row.SearchRight2 = user.agent_right;
    row.ReserveStr = user.directions;
    row.PlayRight = "yes";
    row.DelRight = "yes";
    SaveUser(row, "pw");
  }

  bool Allowed(int id) const {
    return GetParam().allows(stored_.at(static_cast<std::size_t>(id - 1)));
  }
  int FirstId(bool allowed) const {
    for (int id = 1; id <= static_cast<int>(stored_.size()); ++id) {
      if (Allowed(id) == allowed) return id;
    }
    return 0;
  }
  bool Exists(int id) {
    auto db = core::OpenSqliteFile(call_log_.CallLogDbPath());
    long long n = 0;
    *db << "select count(*) from CallLogTable where ID = :id", soci::use(id), soci::into(n);
    return n == 1;
  }

  // The page's records all lie within the user's rights; `some`: it lists
  // at least one.
  void ExpectOnlyAllowed(const httplib::Result& reply, bool some, const std::string& step) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    const std::set<int> ids = LinkedRecordIds(reply->body);
    for (const int id : ids)
      EXPECT_TRUE(Allowed(id)) << "record " << id << " is outside the rights";
    EXPECT_EQ(!ids.empty(), some);
  }

  std::vector<core::ACallLogInfo> stored_;
};

TEST_P(LimitedUserPagesTest, NoPageDrawsARecordOutsideTheRights) {
  const LimitedUser& user = GetParam();
  Browser browser = LoggedOn(user.name);
  const int forbidden = FirstId(false);
  const int allowed = FirstId(true);
  ASSERT_NE(forbidden, 0);
  ASSERT_NE(allowed, 0);
  const std::string rid = "/delete?rid=";

  // Before any search: nothing to redraw, page or sort.
  ExpectOnlyAllowed(browser.Get(rid + "0"), false, "delete of no record before a search");
  ExpectOnlyAllowed(browser.Get(rid + std::to_string(forbidden)), false,
                    "delete outside the rights before a search");
  EXPECT_TRUE(Exists(forbidden));
  ExpectOnlyAllowed(browser.Get("/gotopage?page=1"), false, "page before a search");
  ExpectOnlyAllowed(browser.Get("/controlpanel?sess=sort&iCol=10&bAsc=1"), false,
                    "sort before a search");

  // After a search with none of the form's filters.
  ExpectOnlyAllowed(browser.Post("/search", "submit=1"), true, "search");
  ExpectOnlyAllowed(browser.Get("/gotopage?page=last"), true, "last page");
  ExpectOnlyAllowed(browser.Get("/controlpanel?sess=sort&iCol=10&bAsc=1"), true, "sort");
  ExpectOnlyAllowed(browser.Get(rid + std::to_string(forbidden)), true,
                    "delete of a record outside the rights");
  EXPECT_TRUE(Exists(forbidden));
  ExpectOnlyAllowed(browser.Get(rid + std::to_string(allowed)), true, "delete");
  EXPECT_FALSE(Exists(allowed));

  // The grade view of a call outside the rights shows no grading.
  int graded_id = allowed + 1;
  while (!Allowed(graded_id))
    ++graded_id;
  const auto graded = browser.Get("/viewgrade?seqid=S" + std::to_string(graded_id));
  ASSERT_TRUE(graded);
  EXPECT_NE(graded->body.find("crit"), std::string::npos);
  const auto hidden = browser.Get("/viewgrade?seqid=S" + std::to_string(forbidden));
  ASSERT_TRUE(hidden);
  EXPECT_EQ(hidden->body.find("crit"), std::string::npos);

  // The statistics count only the records the rights let through.
  const auto statistic = browser.PostForm("/statistic", {{"seltime", "thismonth"}});
  ASSERT_TRUE(statistic);
  std::map<std::string, std::vector<std::string>> expected;
  for (const std::string& name : user.statistic_rows) {
    int calls = 0, in = 0, out = 0, missed = 0;
    for (std::size_t i = 0; i < stored_.size(); ++i) {
      const auto& r = stored_[i];
      if (std::to_string(r.Chan) != name || !Allowed(static_cast<int>(i + 1)) ||
          static_cast<int>(i + 1) == allowed) {
        continue;
      }
      calls += r.CallType != 2;
      in += r.CallType == 0;
      out += r.CallType == 1;
      missed += r.CallType == 2;
    }
    expected[name] = {std::to_string(calls), std::to_string(in), std::to_string(out),
                      std::to_string(missed)};
  }
  EXPECT_EQ(StatisticFigures(statistic->body), expected);
}

INSTANTIATE_TEST_SUITE_P(LimitedUsers, LimitedUserPagesTest, ::testing::ValuesIn(kLimitedUsers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvane::web
