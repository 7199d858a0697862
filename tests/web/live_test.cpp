// The live channel page, the line edit and the change of password over real
// HTTP on 127.0.0.1, on a recorder's real channel table, linepro.ini and a
// real Users.dat.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "core/accounts/users_table.h"
#include "core/config/column_sets.h"
#include "core/config/home_folder.h"
#include "core/db/sqlite_file.h"
#include "core/views/channel_row.h"
#include "platform/ini_file.h"
#include "recorder_rig.h"
#include "web/html_escape.h"
#include "web/live_page.h"
#include "web/login_throttle.h"
#include "web/request_dispatcher.h"
#include "web/web_access.h"
#include "web/web_live.h"
#include "web/web_login.h"
#include "web/web_records.h"
#include "web/web_server.h"
#include "web/web_site.h"
#include "web_test_server.h"

namespace kelvane::web {
namespace {

using web_test::Browser;
using web_test::kTestIterations;

// One data row of the live page as sent.
struct PageRow {
  // Keeps the leading "#", which RowsOf puts back in front of the six digits it cuts from the tag.
  std::string bgcolor;
  std::string picture;
  std::string alt;
  // The markup inside each cell as sent, still escaped, so a test compares it with HtmlEscape of
  // the text it expects.
  std::vector<std::string> cells;
};

// Returns what stands between the first `open` at or after `from` and the next `close`: with
// "<b>hi</b>", "<b>" and "</b>", a is 0 and b is 5, so two characters from position 3, "hi".
// Without `open` the result is empty and *end keeps its old value. Without `close`, *end becomes
// npos and the text runs to the end, as substr cuts an oversized count.
std::string Between(const std::string& text, std::size_t from, std::string_view open,
                    std::string_view close, std::size_t* end = nullptr) {
  const std::size_t a = text.find(open, from);
  if (a == std::string::npos) return {};
  // The search starts behind the opener because the opener may itself hold the closer: the picture
  // is read with an opener that ends in the very quote that closes it.
  const std::size_t b = text.find(close, a + open.size());
  if (end) *end = b;
  return text.substr(a + open.size(), b - a - open.size());
}

// Parses by exact text. Only a row whose tag starts with the bgcolor attribute counts as a data
// row, so a change in the page's attribute order or cell markup shows up here as missing rows or
// cells.
std::vector<PageRow> RowsOf(const std::string& page) {
  std::vector<PageRow> rows;
  constexpr std::string_view kRow = "<tr bgcolor=#";
  constexpr std::string_view kCell = "<td align=center valign=top class=tdList>";
  for (std::size_t at = page.find(kRow); at != std::string::npos; at = page.find(kRow, at + 1)) {
    const std::size_t row_end = page.find("</tr>", at);
    // The row is cut out first so that a search for a picture, an alt text or a cell cannot run on
    // into the next row.
    const std::string row = page.substr(at, row_end - at);
    PageRow parsed;
    parsed.bgcolor = "#" + row.substr(kRow.size(), 6);
    parsed.picture = Between(row, 0, "<img src=\"", "\"");
    parsed.alt = Between(row, 0, "alt=\"", "\"");
    // Between leaves the position of the cell's closing tag here, and the search for the next cell
    // goes on from it.
    std::size_t end = 0;
    for (std::size_t cell = row.find(kCell); cell != std::string::npos;
         cell = row.find(kCell, end)) {
      parsed.cells.push_back(Between(row, cell, kCell, "</td>", &end));
    }
    rows.push_back(std::move(parsed));
  }
  return rows;
}

// The header cells of the shown columns, each as its width attribute ('' for
// none) and its caption.
std::vector<std::pair<std::string, std::string>> HeaderCellsOf(const std::string& page) {
  std::vector<std::pair<std::string, std::string>> cells;
  constexpr std::string_view kCell = "<td style=\"padding-bottom: 5px;\"";
  for (std::size_t at = page.find(kCell); at != std::string::npos; at = page.find(kCell, at + 1)) {
    const std::string cell = page.substr(at, page.find("</td>", at) - at);
    // What is left of the opening tag after the fixed style, up to its ">".
    const std::string attributes = cell.substr(kCell.size(), cell.find('>') - kCell.size());
    // Reads the width up to the next blank, or to the end of the attributes when it is the last
    // one. A cell without a width gives an empty string, which is what the tests expect of the
    // last column.
    std::string width = Between(attributes, 0, "width=", " ");
    cells.emplace_back(width, Between(cell, 0, "<b>", "</b>"));
  }
  return cells;
}

// The recorder's state with the login, the record pages and the live pages
// on a server on 127.0.0.1, as the program wires them.
class WebLiveTest : public ::testing::Test {
 protected:
  // The login, record and live parts share one database lock, one clock and one dispatcher, and
  // the other two use the login's sessions. A browser that logs on through login_ is therefore
  // known to the live pages as well.
  WebLiveTest()
      : state_(*rig_.state),
        users_(
            state_.AppDir, [this] { return state_.SystemSettings.get()->DBInfo; },
            rig_.recorder->CallLog(), kTestIterations),
        dispatcher_(state_.Texts, state_.AppDir / core::kSystemFolder),
        login_(state_, users_, web_db_lock_, rig_.clock, dispatcher_),
        records_(state_, rig_.recorder->CallLog(), web_db_lock_, rig_.clock, login_.Sessions(),
                 dispatcher_),
        live_(*rig_.recorder, login_.Users(), web_db_lock_, rig_.clock, login_.Sessions(),
              dispatcher_) {
    state_.password_hash_iterations = kTestIterations;
    // Each answer has a text of its own, so a test can tell from the body which branch replied.
    // The %s in the two log texts takes the user's name, which gives the lines that kChanged and
    // kFailed hold.
    state_.Texts.update([](core::MessageTexts& texts) {
      using core::TextId;
      texts[TextId::WebPasswordNotMatch] = "new passwords differ";
      texts[TextId::WebUserNotExists] = "no such user";
      texts[TextId::WebPasswordError] = "wrong password";
      texts[TextId::WebOperationSucc] = "done";
      texts[TextId::WebOperationFail] = "failed";
      texts[TextId::WebReturn] = "back";
      texts[TextId::WebTooManyTries] = "too many tries";
      texts[TextId::WebLogModifyPWSucc] = "User [%s] changed the login password";
      texts[TextId::WebLogModifyPWFail] = "User [%s] failed to change the login password";
      texts[TextId::WebOnhook] = "on hook";
      texts[TextId::WebRinging] = "ringing";
      texts[TextId::WebOffhook] = "off hook";
      texts[TextId::WebOffline] = "offline";
    });
    std::string reason;
    server_ = std::make_unique<WebServer>(dispatcher_);
    // Port 0 lets the system choose a free port. Tests read the real one from server_->Port(), so
    // runs side by side do not compete for a fixed number.
    EXPECT_TRUE(server_->Start("127.0.0.1", 0, reason)) << reason;
  }

  // Stopping here, before the members are destroyed, keeps requests from reaching login_, records_
  // or live_ while they go away.
  ~WebLiveTest() override { server_->Stop(); }

  // `count` channels: line states in turn on hook, off hook, offline, a
  // ringing line every fourth, and line properties named after the channel.
  void FillChannels(int count) {
    // The server already runs when a test fills the table, so the rows are written under the
    // table's lock.
    std::lock_guard lock(state_.ChannelTableLock);
    state_.ChannelTable.ChannelCount = count;
    for (int i = 0; i < count; ++i) {
      core::AChanInfo& ch = state_.ChannelTable.rows[static_cast<std::size_t>(i)];
      // The periods 3 and 4 have no common factor, so twelve channels meet each pairing of state
      // and ringing: index 0 is on hook with Incoming set, index 4 off hook with it, index 8
      // offline with it. The live page test relies on this to reach its six alt texts.
      ch.LineState = i % 3;
      ch.Incoming = i % 4 == 0;
      ch.Rings = i % 5;
      // Differs for each channel, so finding 5550000 in a page proves that channel 1 is on it.
      ch.CallerID = std::to_string(5550000 + i);
      ch.LinePro.LineName = "line " + std::to_string(i + 1);
      ch.LinePro.AgentID = "id" + std::to_string(i + 1);
      ch.LinePro.AgentName = "agent " + std::to_string(i + 1);
      ch.LinePro.Comment = "note " + std::to_string(i + 1);
      ch.DisplayName = ch.LinePro.LineName;
    }
  }

  // The monitor columns with these ids shown, captioned "Col<id>".
  void ShowColumns(const std::vector<int>& ids) {
    // The ids must be valid indexes into Defined. Their order is the order of the columns on the
    // page.
    state_.MonColumnSet.update([&ids](core::AMonColumnsInfo& set) {
      // Starting from the defaults drops the columns and captions of an earlier call, which
      // matters where one test calls this several times.
      set = core::DefaultMonColumns();
      set.ShownCount = static_cast<int>(ids.size());
      for (std::size_t i = 0; i < ids.size(); ++i) {
        set.Shown[i] = set.Defined[static_cast<std::size_t>(ids[i])];
        // Changes the caption of the shown copy only; the entry in Defined keeps its own.
        set.Shown[i].Caption = "Col" + std::to_string(ids[i]);
      }
    });
  }

  // `channels` is the channel scope in the form SearchRight stores it: "all", numbers counted from
  // 1 and joined by "|" such as "2|4", or empty for none. It is separate from the view right.
  void AddUser(const std::string& name, const std::string& password, bool view,
               const std::string& channels = "all") {
    core::UserRow row;
    row.UserName = name;
    row.ViewRight = view ? "yes" : "";
    row.SearchRight = channels;
    // A failed ASSERT leaves only this helper, not the calling test, which then runs on with the
    // failure recorded.
    ASSERT_EQ(users_.SaveUser(row, password), core::UsersTable::Write::kDone) << name;
  }

  // Returns a browser that carries the session's cookies. A logon that works answers with a
  // redirect, hence 302. The check is an EXPECT because an ASSERT can only be used in a function
  // that returns void.
  Browser LoggedOn(const std::string& name, const std::string& password) {
    Browser browser(server_->Port());
    const auto reply = browser.LogOn(name, password);
    EXPECT_TRUE(reply && reply->status == 302) << name;
    return browser;
  }

  std::string WebLog() const { return web_test::ReadWebLogs(state_.AppDir); }

  // The order of these members matters, as they are built from top to bottom and destroyed the
  // other way round: the state reference needs the rig, the web parts need the lock, the
  // dispatcher and the users table, and records_ and live_ need the sessions of login_.
  core::testing::RecorderRig rig_;
  core::CoreState& state_;
  core::UsersTable users_;
  std::mutex web_db_lock_;
  RequestDispatcher dispatcher_;
  WebLogin login_;
  WebRecords records_;
  WebLive live_;
  // A pointer, so that the server can be made in the constructor's body, after the texts are set.
  // Being last, it is also destroyed first.
  std::unique_ptr<WebServer> server_;
};

// Fills more channels than the page has rows, so the cut at LivePage::kRows is tested too. The
// expected cells come from core::BuildChannelRow and not from fixed texts: the page must follow
// that function, whatever it puts in a cell.
TEST_F(WebLiveTest, LivePageShowsTheLiveViewRowsOfTheFirst260Channels) {
  FillChannels(300);
  // Showing each column in id order lets the cells be compared by position with those of
  // BuildChannelRow.
  std::vector<int> all(core::AMonColumnsInfo::kSize);
  for (std::size_t i = 0; i < all.size(); ++i)
    all[i] = static_cast<int>(i);
  ShowColumns(all);
  AddUser("viewer", "pw", true);
  Browser browser = LoggedOn("viewer", "pw");

  const auto reply = browser.Get("/channelsstate.html");
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200);
  const auto rows = RowsOf(reply->body);
  // An ASSERT, because the loop below indexes rows by channel.
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(LivePage::kRows));

  const auto settings = state_.SystemSettings.get();
  const auto texts = state_.Texts.get();
  const core::ChannelRowOptions options{settings->CommonInfo.AppFuncType,
                                        settings->ViewStyle.VoxValueVisible};
  // Keyed by LineState and Incoming. Incoming changes the text only on hook, where it makes
  // "ringing"; an off hook or offline line keeps its text.
  const std::map<std::pair<int, bool>, std::string> alt = {
      {{0, false}, "on hook"}, {{0, true}, "ringing"},  {{1, false}, "off hook"},
      {{1, true}, "off hook"}, {{2, false}, "offline"}, {{2, true}, "offline"}};
  for (int i = 0; i < LivePage::kRows; ++i) {
    const auto ch = state_.CopyChannel(i);
    ASSERT_TRUE(ch);
    // Uses the clock that live_ was built with, which this test never moves, so parts of a row
    // that depend on the time agree with the page.
    const core::ChannelRow expected =
        core::BuildChannelRow(i, *ch, false, rig_.clock.now(), options, *texts);
    const PageRow& row = rows[static_cast<std::size_t>(i)];
    SCOPED_TRACE("channel " + std::to_string(i + 1));
    EXPECT_EQ(row.bgcolor, i % 2 == 0 ? "#f5fafa" : "#ffffff");
    EXPECT_EQ(row.picture, "chanpic" + std::to_string(expected.Image) + ".bmp");
    EXPECT_EQ(row.alt, alt.at({ch->LineState, ch->Incoming}));
    ASSERT_EQ(row.cells.size(), expected.Cells.size());
    for (std::size_t c = 0; c < expected.Cells.size(); ++c)
      EXPECT_EQ(row.cells[c], HtmlEscape(expected.Cells[c])) << "column " << c;
  }
  // The page reloads itself and keeps its scroll position.
  EXPECT_NE(reply->body.find("http-equiv=\"refresh\" content=\"20; url="), std::string::npos);
  EXPECT_NE(reply->body.find("scroll="), std::string::npos);
  // A marker such as {%TITLE%} still in the page would mean that a placeholder was not filled in.
  EXPECT_EQ(reply->body.find("{%"), std::string::npos);
}

// The columns before the last each get 90 divided by the number of columns, in whole percent:
// three columns give 30, seven give 12 from 12.86. The last has no width and takes what remains,
// so a single column has none at all.
TEST_F(WebLiveTest, ColumnHeadersShareNinetyPercentAndTheLastHasNoWidth) {
  FillChannels(2);
  AddUser("viewer", "pw", true);
  Browser browser = LoggedOn("viewer", "pw");
  const struct {
    std::vector<int> ids;
    std::vector<std::string> widths;
  } cases[] = {
      {{1}, {""}},
      {{1, 3, 11}, {"30%", "30%", ""}},
      {{0, 1, 2, 3, 4, 5, 6}, {"12%", "12%", "12%", "12%", "12%", "12%", ""}},
  };
  for (const auto& c : cases) {
    // The columns change between requests of one session, so the page has to read the column set
    // anew for each request.
    ShowColumns(c.ids);
    const auto reply = browser.Get("/ChannelsState.html");
    ASSERT_TRUE(reply);
    const auto header = HeaderCellsOf(reply->body);
    ASSERT_EQ(header.size(), c.ids.size());
    for (std::size_t i = 0; i < header.size(); ++i) {
      EXPECT_EQ(header[i].first, c.widths[i]) << c.ids.size() << " columns, cell " << i;
      EXPECT_EQ(header[i].second, "Col" + std::to_string(c.ids[i]));
    }
    // The data rows must have as many cells as the header, or the columns would shift against
    // their captions.
    for (const PageRow& row : RowsOf(reply->body))
      EXPECT_EQ(row.cells.size(), c.ids.size());
  }
}

// Without the view right the address answers 200 with the search page's own content, neither an
// error nor a redirect. Both pages are fetched in one session, so whatever they show of the user
// is the same.
TEST_F(WebLiveTest, WithoutTheViewRightTheLivePageIsTheSearchPage) {
  FillChannels(3);
  AddUser("searcher", "pw", false);
  Browser browser = LoggedOn("searcher", "pw");
  const auto live = browser.Get("/channelsstate.html");
  const auto search = browser.Get("/Search.html");
  ASSERT_TRUE(live && search);
  EXPECT_EQ(live->status, 200);
  EXPECT_EQ(live->body, search->body);
  EXPECT_TRUE(RowsOf(live->body).empty());
}

TEST_F(WebLiveTest, LineNamesAndCaptionsAreEscaped) {
  FillChannels(2);
  ShowColumns({1, 3});
  // Comes after ShowColumns, which would overwrite the caption.
  state_.MonColumnSet.update([](core::AMonColumnsInfo& set) { set.Shown[0].Caption = "<i>x"; });
  // Index 1 is channel 2, so its texts are expected in rows[1], with the line name in cell 0 and
  // the agent name in cell 1.
  state_.UpdateChannel(1, [](core::AChanInfo& ch) {
    ch.LinePro.LineName = "<script>alert('x')</script>";
    // Besides quotes and an ampersand, this name holds a template marker. If the page filled in
    // its markers after inserting the rows, the marker would be replaced by the title.
    ch.LinePro.AgentName = "\"{%TITLE%}\" & co";
  });
  AddUser("viewer", "pw", true);
  Browser browser = LoggedOn("viewer", "pw");
  const auto reply = browser.Get("/channelsstate.html");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body.find("<script>alert"), std::string::npos);
  EXPECT_EQ(reply->body.find("<i>x"), std::string::npos);
  // Together with the cell check below, this holds only if HtmlEscape changes the marker itself
  // and not just the quotes around it.
  EXPECT_EQ(reply->body.find("{%TITLE%}"), std::string::npos);
  const auto rows = RowsOf(reply->body);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].cells[0], HtmlEscape("<script>alert('x')</script>"));
  EXPECT_EQ(rows[1].cells[1], HtmlEscape("\"{%TITLE%}\" & co"));
}

// Each case has the view right, so the scope alone decides which rows appear. An empty SearchRight
// still gets the live page, but with no rows on it.
TEST_F(WebLiveTest, LivePageShowsOnlyTheChannelsOfTheUsersScope) {
  FillChannels(6);
  ShowColumns({1, 5});  // the line name and the caller ID
  const struct {
    const char* name;
    const char* channels;  // SearchRight
    std::vector<std::string> lines;
  } cases[] = {
      {"two_and_four", "2|4", {"line 2", "line 4"}},
      {"every_channel", "all", {"line 1", "line 2", "line 3", "line 4", "line 5", "line 6"}},
      {"no_channel", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AddUser(c.name, "pw", true, c.channels);
    Browser browser = LoggedOn(c.name, "pw");
    const auto reply = browser.Get("/ChannelsState.html");
    ASSERT_TRUE(reply);
    std::vector<std::string> lines;
    const auto rows = RowsOf(reply->body);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // The colours alternate by position on the page, not by channel: channels 2 and 4 both have
      // odd indexes in the table, yet the first of them gets #f5fafa and the second #ffffff.
      EXPECT_EQ(rows[i].bgcolor, i % 2 == 0 ? "#f5fafa" : "#ffffff");
      ASSERT_FALSE(rows[i].cells.empty());
      lines.push_back(rows[i].cells[0]);
    }
    EXPECT_EQ(lines, c.lines);
    // The caller ID of channel 1 only where channel 1 is shown.
    EXPECT_EQ(reply->body.find("5550000") != std::string::npos, std::string(c.channels) == "all");
  }
}

// The four edited properties of a channel, as the table or the file holds them.
struct LineValues {
  // The order counts: Original(), the edit cases and the comparisons all fill these four by
  // position.
  std::string line, agent_id, agent_name, comment;
  bool operator==(const LineValues&) const = default;
};

// GoogleTest finds this operator through the type's namespace and uses it to print both sides of a
// failed comparison in readable form.
std::ostream& operator<<(std::ostream& out, const LineValues& v) {
  return out << "{" << v.line << "|" << v.agent_id << "|" << v.agent_name << "|" << v.comment
             << "}";
}

LineValues Original(int number) {
  const std::string n = std::to_string(number);
  return {"line " + n, "id" + n, "agent " + n, "note " + n};
}

struct EditCase {
  std::string name;
  std::string user;  // "viewer" (channels 1-5), "searcher" (no view right)
  std::string query;
  bool cross_site = false;
  int status = 200;
  int channel = 0;  // the channel that changes; 0 none
  // Compared only for the channel that changes. With channel 0 no pass of the check loop matches,
  // so each channel is expected to keep its original values.
  LineValues values;
};

class LineEditTest : public WebLiveTest, public ::testing::WithParamInterface<EditCase> {};

// Sends one edit and then checks each channel both in the table and in linepro.ini, so a change to
// the wrong channel, or to only one of the two places, fails.
TEST_P(LineEditTest, ChangesOnlyAnAllowedChannelInTheTableAndLinepro) {
  // Eight channels against a viewer's scope of 1 to 5: channel 6 exists but is not allowed, while
  // 9 lies beyond the count, so the two refusals are tested apart.
  constexpr int kChannels = 8;
  FillChannels(kChannels);
  const auto linepro = state_.AppDir / core::kSystemFolder / "linepro.ini";
  {
    // The file has to start with the same values as the table, because both are compared with
    // Original() afterwards.
    platform::IniFile ini(linepro);
    for (int n = 1; n <= kChannels; ++n) {
      const LineValues v = Original(n);
      const std::string section = "Line" + std::to_string(n);
      ASSERT_FALSE(ini.write_many({{section, "LineName", v.line},
                                   {section, "AgentID", v.agent_id},
                                   {section, "AgentName", v.agent_name},
                                   {section, "Comment", v.comment},
                                   {section, "AuthCode", "code" + std::to_string(n)}}));
    }
  }
  AddUser("viewer", "pw", true, "1|2|3|4|5");
  // Has the full channel scope but no view right, so a refused edit of this user can only be due
  // to the missing right.
  AddUser("searcher", "pw", false, "all");
  const EditCase& c = GetParam();
  Browser browser = LoggedOn(c.user, "pw");

  httplib::Headers headers;
  // Browsers name the site of the sending page in Origin. A host other than the server's own marks
  // the request as coming from another site, which is answered with 403.
  if (c.cross_site) headers.emplace("Origin", "http://elsewhere.example");
  const auto reply = browser.Get("/EditLine?" + c.query, headers);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, c.status);
  // An edit that is ignored, for example of a channel outside the scope, gets the same empty 200
  // as one that is carried out. Only the table and the file show the difference.
  if (c.status == 200) {
    EXPECT_EQ(reply->body, "");
  }

  // Opened after the reply, to read what the request left on disk.
  const platform::IniFile ini(linepro);
  for (int n = 1; n <= kChannels; ++n) {
    SCOPED_TRACE("channel " + std::to_string(n));
    const LineValues expected = n == c.channel ? c.values : Original(n);
    const auto ch = state_.CopyChannel(n - 1);
    ASSERT_TRUE(ch);
    EXPECT_EQ((LineValues{ch->LinePro.LineName, ch->LinePro.AgentID, ch->LinePro.AgentName,
                          ch->LinePro.Comment}),
              expected);
    const std::string section = "Line" + std::to_string(n);
    EXPECT_EQ(
        (LineValues{ini.read_string(section, "LineName"), ini.read_string(section, "AgentID"),
                    ini.read_string(section, "AgentName"), ini.read_string(section, "Comment")}),
        expected);
    // AuthCode is not one of the four edited values; an edit must leave the other keys of the
    // section as they were.
    EXPECT_EQ(ini.read_string(section, "AuthCode"), "code" + std::to_string(n));
  }
}

// An edit replaces all four values, so a parameter left out clears its value: "chan=3" alone
// empties channel 3. Blanks at both ends go, also around the number: "%202%20" is read as channel
// 2, and the tab of "%09C" disappears. Quotes stay. A line break would split the entry in the ini
// file, so it is refused with 400, and the edit is then refused as a whole: in
// LineFeedInCommentRefused the valid "line=ok" is not stored either.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineEditTest,
    ::testing::Values(
        EditCase{"AllFour",
                 "viewer",
                 "chan=2&line=L&agentid=7&agentname=Ann&comment=C",
                 false,
                 200,
                 2,
                 {"L", "7", "Ann", "C"}},
        EditCase{"BlanksRemoved",
                 "viewer",
                 "chan=%202%20&line=%20L%20&comment=%09C",
                 false,
                 200,
                 2,
                 {"L", "", "", "C"}},
        EditCase{
            "QuotesKept", "viewer", "chan=4&line=%22Q%22", false, 200, 4, {"\"Q\"", "", "", ""}},
        EditCase{"OnlyChannelClearsAll", "viewer", "chan=3", false, 200, 3, {}},
        EditCase{"ChannelZero", "viewer", "chan=0&line=x", false, 200, 0, {}},
        EditCase{"AboveCount", "viewer", "chan=9&line=x", false, 200, 0, {}},
        EditCase{"NotANumber", "viewer", "chan=abc&line=x", false, 200, 0, {}},
        EditCase{"NoChannel", "viewer", "line=x", false, 200, 0, {}},
        EditCase{"ChannelNotAllowed", "viewer", "chan=6&line=x", false, 200, 0, {}},
        EditCase{"NoViewRight", "searcher", "chan=1&line=x", false, 200, 0, {}},
        EditCase{"LineBreakRefused", "viewer", "chan=1&line=a%0D%0Ab", false, 400, 0, {}},
        EditCase{"LineFeedInCommentRefused",
                 "viewer",
                 "chan=1&line=ok&comment=a%0Ab",
                 false,
                 400,
                 0,
                 {}},
        EditCase{"CrossSiteRefused", "viewer", "chan=1&line=x", true, 403, 0, {}}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return info.param.name; });

struct PasswordCase {
  std::string name;
  std::string body;  // the form POSTed to /ModifyPassword
  bool cross_site = false;
  bool delete_account = false;  // the account is gone when the form arrives
  int status = 200;
  std::string message;         // '' for none
  // Not looked at when delete_account is set, since there is no account left to log in to.
  std::string password_after;  // the password that logs in afterwards
  std::string log;             // the web log line; '' for none
};

class ChangePasswordTest : public WebLiveTest,
                           public ::testing::WithParamInterface<PasswordCase> {};

// Posts one form and follows its effects in turn: the reply, the cookies, the session, the web
// log, the stored hash and finally a new logon.
TEST_P(ChangePasswordTest, ChangesThePasswordOfTheSessionsAccount) {
  // No view right: changing the password works without it.
  AddUser("alice", "secret", false);
  const PasswordCase& c = GetParam();
  Browser browser = LoggedOn("alice", "secret");
  // A copy from before the request, since the browser's own cookies change when a reply sets new
  // ones.
  const auto cookies = browser.cookies;
  if (c.delete_account) {
    // Gone behind the accounts table's back (another program's edit of
    // Users.dat): the session outlives it.
    auto db = core::OpenSqliteFile(users_.UsersFile());
    ASSERT_TRUE(db);
    *db << "delete from UsersTable where UserName = 'alice'";
  }

  httplib::Headers headers;
  if (c.cross_site) headers.emplace("Origin", "http://elsewhere.example");
  const auto reply = browser.Post("/ModifyPassword", c.body, headers);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, c.status);
  if (!c.message.empty()) {
    // Matches the message together with its line break and the link back to the form, not the
    // message alone.
    EXPECT_NE(reply->body.find(c.message + " <br /><a href=\"ModifyPass.html\">back</a>"),
              std::string::npos)
        << reply->body;
  }
  // The session goes on. A stored password gives it a new token, which the
  // reply's cookies carry: the old one, which other browsers of the account
  // may hold, no longer leads to it.
  if (c.message == "done") {
    // The two lines are those of UserName and SessionToken. The name is sent again unchanged; only
    // the token differs.
    EXPECT_EQ(browser.set_cookie_lines.size(), 2u);
    EXPECT_EQ(browser.cookies.at("UserName"), cookies.at("UserName"));
    EXPECT_NE(browser.cookies.at("SessionToken"), cookies.at("SessionToken"));
  } else {
    EXPECT_TRUE(browser.set_cookie_lines.empty());
    EXPECT_EQ(browser.cookies, cookies);
  }
  // Sent with the cookies the browser now holds: the new token after a change, the old one
  // otherwise.
  const auto form = browser.Get("/modifypass.html");
  ASSERT_TRUE(form);
  EXPECT_NE(form->body.find("action=\"ModifyPassword\""), std::string::npos);

  const std::string log = WebLog();
  if (c.log.empty()) {
    // Both log texts contain "login password", so its absence rules out the success line and the
    // failure line at once.
    EXPECT_EQ(log.find("login password"), std::string::npos) << log;
  } else {
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
  }
  if (c.delete_account) return;

  const auto row = users_.FindUserByName("alice");
  ASSERT_TRUE(row);
  // The prefix shows that the column holds a derived hash and not the password as typed.
  EXPECT_TRUE(row->Pass.starts_with("pbkdf2_sha256$")) << row->Pass;
  EXPECT_EQ(core::CheckUserPassword(c.password_after, row->Pass, kTestIterations).matches, true);
  // A browser without cookies, so that the logon depends on the password and not on the session
  // from before.
  Browser other(server_->Port());
  const auto logon = other.LogOn("alice", c.password_after);
  ASSERT_TRUE(logon);
  EXPECT_EQ(logon->status, 302) << "password " << c.password_after;
}

const std::string kChanged = "User [alice] changed the login password";
const std::string kFailed = "User [alice] failed to change the login password";

// Blanks at both ends are removed from the three fields before they are used: "n3w%20" and
// "%20n3w" count as equal, and "n3w" is what gets stored. The comparison of the two new passwords
// minds case, so "a" and "A" differ. An empty new password given twice is accepted, and the
// account then logs in with an empty one. A request from another site stops at 403 and writes no
// log line, while the other refusals answer 200 with a message and are logged as failed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangePasswordTest,
    ::testing::Values(
        PasswordCase{"Changed", "old_password=secret&new_password=n3w&confirm_new_password=n3w",
                     false, false, 200, "done", "n3w", kChanged},
        PasswordCase{"OldWithBlanks",
                     "old_password=%20secret%20&new_password=n3w%20&confirm_new_password=%20n3w",
                     false, false, 200, "done", "n3w", kChanged},
        PasswordCase{"EmptyNewTwice", "old_password=secret&new_password=&confirm_new_password=",
                     false, false, 200, "done", "", kChanged},
        PasswordCase{"NewPasswordsDiffer",
                     "old_password=secret&new_password=a&confirm_new_password=b", false, false, 200,
                     "new passwords differ", "secret", kFailed},
        PasswordCase{"NewPasswordsDifferInCase",
                     "old_password=secret&new_password=a&confirm_new_password=A", false, false, 200,
                     "new passwords differ", "secret", kFailed},
        PasswordCase{"WrongOldPassword", "old_password=guess&new_password=a&confirm_new_password=a",
                     false, false, 200, "wrong password", "secret", kFailed},
        PasswordCase{"NoSuchUser", "old_password=secret&new_password=a&confirm_new_password=a",
                     false, true, 200, "no such user", "", kFailed},
        PasswordCase{"CrossSiteRefused",
                     "old_password=secret&new_password=a&confirm_new_password=a", true, false, 403,
                     "", "secret", ""}),
    [](const ::testing::TestParamInfo<PasswordCase>& info) { return info.param.name; });

TEST_F(WebLiveTest, ANewPasswordEndsTheAccountsOtherSessions) {
  AddUser("alice", "secret", true);
  // Has the same password as alice, to show that sessions end by account and not by password.
  AddUser("bob", "secret", true);
  Browser changer = LoggedOn("alice", "secret");
  Browser other = LoggedOn("alice", "secret");
  Browser bob = LoggedOn("bob", "secret");
  const auto changed = changer.Post(
      "/ModifyPassword", "old_password=secret&new_password=n3w&confirm_new_password=n3w");
  ASSERT_TRUE(changed);
  EXPECT_NE(changed->body.find("done"), std::string::npos);
  const auto mine = changer.Get("/ChannelsState.html");
  const auto theirs = other.Get("/ChannelsState.html");
  const auto bobs = bob.Get("/ChannelsState.html");
  ASSERT_TRUE(mine && theirs && bobs);
  // The name in bold is how these tests recognise a page served to a logged-on user.
  EXPECT_NE(mine->body.find("<b>alice</b>"), std::string::npos);
  // The Chinese text says that the visitor is not logged in yet. The old token of the second
  // browser no longer leads to a session.
  EXPECT_NE(theirs->body.find("您尚未登录"), std::string::npos);
  EXPECT_NE(bobs->body.find("<b>bob</b>"), std::string::npos);
}

// Wrong old passwords that come all at once: each counts against the
// account before its key derivation, as wrong logins count against their
// address.
TEST_F(WebLiveTest, WrongOldPasswordsAreThrottledBeforeTheirDerivation) {
  AddUser("alice", "secret", true);
  Browser holder = LoggedOn("alice", "secret");
  // Replies may be slow while many key derivations run at once, hence the long limit here and in
  // the threads.
  holder.SetReadTimeout(std::chrono::seconds(120));
  // A hash that takes a while to derive, so that the guesses overlap.
  const core::UsersTable slow(
      state_.AppDir, [this] { return state_.SystemSettings.get()->DBInfo; },
      rig_.recorder->CallLog(), 100'000);
  auto row = users_.FindUserByName("alice");
  ASSERT_TRUE(row);
  // Stores the same password again, this time hashed at 100,000 iterations. "secret" therefore
  // still works at the end of the test.
  ASSERT_EQ(slow.SaveUser(*row, "secret"), core::UsersTable::Write::kDone);

  constexpr int kGuesses = 60;
  // Each thread counts this down and waits until the last has arrived, so the requests leave
  // together and not one after another.
  std::latch start(kGuesses);
  std::atomic<int> wrong{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> guesses;
  for (int i = 0; i < kGuesses; ++i) {
    // `i` is captured by value because the loop goes on changing it. The rest is shared by
    // reference, which is sound because the threads are joined before those variables go away.
    guesses.emplace_back([&, i] {
      Browser browser(server_->Port());
      browser.SetReadTimeout(std::chrono::seconds(120));
      // Each thread has its own browser but the same session, so the guesses all count against one
      // account.
      browser.cookies = holder.cookies;
      start.arrive_and_wait();
      const auto reply =
          browser.Post("/ModifyPassword", "old_password=guess" + std::to_string(i) +
                                              "&new_password=x&confirm_new_password=x");
      // A request without a reply adds to neither counter, so the exact sums below would then
      // fail.
      if (!reply) return;
      if (reply->body.find("wrong password") != std::string::npos) ++wrong;
      if (reply->body.find("too many tries") != std::string::npos) ++refused;
    });
  }
  for (auto& guess : guesses)
    guess.join();
  const auto derivations = live_.PasswordChange().PasswordChecks();
  std::printf("%d concurrent wrong old passwords of one account ran %llu key derivations\n",
              kGuesses, static_cast<unsigned long long>(derivations));
  // Exactly kMaxFailures guesses may reach the derivation. If a failure were counted only after
  // its derivation, overlapping guesses would pass the check before the first was counted, and
  // more of them would run.
  EXPECT_EQ(derivations, LoginThrottle::kMaxFailures);
  EXPECT_EQ(wrong.load(), static_cast<int>(LoginThrottle::kMaxFailures));
  // The remaining guesses must have been turned away with the throttle's message, so each of the
  // 60 is accounted for.
  EXPECT_EQ(refused.load(), kGuesses - static_cast<int>(LoginThrottle::kMaxFailures));
  // The right old password waits for the window too, then works.
  rig_.clock.set_now(rig_.clock.now() + LoginThrottle::kWindow);
  const auto right = holder.Post("/ModifyPassword",
                                 "old_password=secret&new_password=n3w&confirm_new_password=n3w");
  ASSERT_TRUE(right);
  EXPECT_NE(right->body.find("done"), std::string::npos);
}

// The live page reloads itself every 20 s; those reloads are not the user's
// doing, so an open page does not keep its session alive past the idle hour.
TEST_F(WebLiveTest, TheLivePagesOwnReloadDoesNotKeepTheSessionAlive) {
  FillChannels(2);
  AddUser("viewer", "pw", true);
  Browser browser = LoggedOn("viewer", "pw");
  const auto page = browser.Get("/ChannelsState.html");
  ASSERT_TRUE(page);
  // The refresh=1 in the address tells the page's own reload from a click of the user.
  const std::string reload = "ChannelsState.html?refresh=1";
  EXPECT_NE(page->body.find("http-equiv=\"refresh\" content=\"20; url=" + reload + "\""),
            std::string::npos);
  const auto advance = [this](std::chrono::seconds by) {
    rig_.clock.set_now(rig_.clock.now() + by);
  };
  const auto logged_on = [&](const std::string& path) {
    const auto reply = browser.Get(path);
    // A request that gets no reply counts as not logged on.
    return reply && reply->body.find("<b>viewer</b>") != std::string::npos;
  };
  // A click of the user's renews the session; reloads only read it.
  advance(std::chrono::seconds(1800));
  EXPECT_TRUE(logged_on("/ChannelsState.html"));
  // Counted from the click above, the reloads come at 1799 and 3598 seconds and still find the
  // session. Two seconds later it is 3600 seconds old and over. Had a reload renewed it, only two
  // seconds would have passed since the last one and the session would still be there.
  for (int i = 0; i < 2; ++i) {
    advance(std::chrono::seconds(1799));
    EXPECT_TRUE(logged_on("/" + reload));
  }
  advance(std::chrono::seconds(2));
  EXPECT_FALSE(logged_on("/" + reload));
  // An ordinary request finds no session either, so the idle hour has ended it for clicks as well
  // as for reloads.
  EXPECT_FALSE(logged_on("/ChannelsState.html"));
}

// The right passwords stand in the address and the body is empty, so the old password is read as
// missing and counts as wrong. Addresses can end up in histories and logs, so they must not work
// as a way to send passwords. The logon at the end shows that the password did not change.
TEST_F(WebLiveTest, PasswordsCountOnlyInTheFormBody) {
  AddUser("alice", "secret", false);
  Browser browser = LoggedOn("alice", "secret");
  const auto reply =
      browser.Post("/ModifyPassword?old_password=secret&new_password=a&confirm_new_password=a", "");
  ASSERT_TRUE(reply);
  EXPECT_NE(reply->body.find("wrong password"), std::string::npos);
  Browser other(server_->Port());
  const auto logon = other.LogOn("alice", "secret");
  ASSERT_TRUE(logon);
  EXPECT_EQ(logon->status, 302);
}

// The program's wiring: the desktop's users page edits the recorder's
// accounts table, and the web's login reads that same table, so that an
// account deleted on the desktop loses its web sessions at once.
TEST(WebSiteAccountsTest, AnAccountDeletedOnTheRecordersTableLosesItsWebSessions) {
  // Does not use the fixture, which has a users table of its own; here WebSite does the wiring and
  // takes the recorder's table.
  core::testing::RecorderRig rig;
  WebAccess access(*rig.state, "127.0.0.1");
  WebSite site(*rig.recorder, access, rig.clock);
  rig.state->SystemSettings.update([](core::Settings& settings) {
    settings.WebAccessInfo.RunEnable = true;
    // Set before StartWebServer, so that the server starts on a free port chosen by the system,
    // which access.Port() then tells.
    settings.WebAccessInfo.RunPort = 0;
  });
  access.StartWebServer();
  ASSERT_TRUE(access.IsRunning());
  core::UserRow row;
  row.UserName = "alice";
  row.SearchRight = "all";
  ASSERT_EQ(rig.recorder->Users().SaveUser(row, "pw"), core::UsersTable::Write::kDone);
  Browser browser(access.Port());
  // The recorder's table hashes at the full iteration count.
  browser.SetReadTimeout(std::chrono::seconds(120));
  const auto logon = browser.LogOn("alice", "pw");
  ASSERT_TRUE(logon);
  ASSERT_EQ(logon->status, 302);
  // Shows that the session works before the deletion; without this the check at the end could pass
  // for a session that never existed.
  const auto before = browser.Get("/Search.html");
  ASSERT_TRUE(before);
  EXPECT_NE(before->body.find("<b>alice</b>"), std::string::npos);

  const auto stored = rig.recorder->Users().FindUserByName("alice");
  ASSERT_TRUE(stored);
  const long long id = stored->ID;
  // The braces make a range of one from the address of `id`, which is why the ID is first copied
  // into a variable. The result is the number of accounts deleted.
  ASSERT_EQ(rig.recorder->Users().DeleteUsers({&id, 1}), 1);
  // The same browser with the same cookies and no time passed on the clock, so only the deletion
  // can have ended the session.
  const auto after = browser.Get("/Search.html");
  ASSERT_TRUE(after);
  EXPECT_NE(after->body.find("您尚未登录"), std::string::npos);
  // Stopped by hand while `site` still exists: locals are destroyed in reverse order, so `site`
  // would go before `access`.
  access.StopWebServer();
}

TEST_F(WebLiveTest, ChangePassPageHasTheFormAndCaptions) {
  AddUser("alice", "secret", true);
  Browser browser = LoggedOn("alice", "secret");
  const auto reply = browser.Get("/ModifyPass.html");
  ASSERT_TRUE(reply);
  const std::string& page = reply->body;
  // The captions mean old password, new password, confirm new password and OK. The three field
  // names are the ones that /ModifyPassword reads from the body, so the form and the handler must
  // be renamed together.
  for (const std::string_view part :
       {"原密码", "新密码", "确认新密码", "value=\"确定\"", "action=\"ModifyPassword\"",
        "method=\"POST\"", "name=\"old_password\"", "name=\"new_password\"",
        "name=\"confirm_new_password\"", "<b>alice</b>", "ChannelsState.html", "Search.html"})
    EXPECT_NE(page.find(part), std::string::npos) << part;
  EXPECT_EQ(page.find("{%"), std::string::npos);
}

}  // namespace
}  // namespace kelvane::web
