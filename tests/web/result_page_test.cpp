// The result page rendered from given rows, on a real core state: paging
// links and summary, the optional columns, the row links by rights, escaping
// and the empty result.
#include "web/result_page.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/accounts/user_rights.h"
#include "core/config/column_sets.h"
#include "core/config/message_texts.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "temp_folder.h"
#include "web/html_escape.h"
#include "web/session_table.h"
#include "web/web_session.h"

namespace kelvane::web {
namespace {

using core::TextId;

// The monitor columns that the result page can add.
constexpr std::string_view kAgentID = core::mon_column::kAgentID;
constexpr std::string_view kAgentName = core::mon_column::kAgentName;
constexpr std::string_view kRings = core::mon_column::kRings;
constexpr std::string_view kCallerID = core::mon_column::kCallerID;
constexpr std::string_view kDtmf = core::mon_column::kDtmf;

// The search resumes one character after each hit, so overlapping occurrences count as well: "aa"
// in "aaa" gives 2.
std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// A literal search of the raw page text, so quotes, spaces and entities in `part` must match the
// markup exactly.
bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The result rows of a page (the header row has a colour of its own).
std::size_t DataRows(std::string_view page) {
  // Rows alternate between these two colours, so both counts are needed: five rows give 3 + 2.
  return Count(page, "<tr bgcolor=\"#f5fafa\">") + Count(page, "<tr bgcolor=\"#ffffff\">");
}

// Record `id` of a result, with every column filled.
TRecordInfo Record(int id) {
  TRecordInfo r;
  r.ID = id;
  r.DirectionPicture = "callin.gif";
  r.DirectionText = "in";
  r.Chan = 3;
  r.StartDate = "2026-05-04";
  r.StartTime = "10:11:12";
  // Texts carry the id, so a value found in the page tells which row it came from: id 3 gives
  // "line-3".
  r.LineID = "line-" + std::to_string(id);
  r.AgentID = "A" + std::to_string(id);
  r.AgentName = "agent-" + std::to_string(id);
  r.Rings = 2;
  // For id 1 this is "55501" and DTMF below is "81", the texts that the column cases expect.
  r.CallerID = "5550" + std::to_string(id);
  r.DTMF = "8" + std::to_string(id);
  r.RemoteName = "party-" + std::to_string(id);
  r.DuringTime = "00:01:05";
  r.WaveFilePath = "2026\\05\\rec" + std::to_string(id) + ".wav";
  r.SeqID = "S" + std::to_string(id);
  return r;
}

// The search state of page `page` of a result of `records` records.
WebSearchState ResultOf(int records, int page) {
  // Pages count from 1. `Rows` holds just the records of the asked page, while `RecordCount` and
  // `PageCount` describe the whole result.
  WebSearchState search;
  search.Searched = true;
  search.RecordCount = records;
  // Rounds up: 45 records at 20 a page give (45 + 19) / 20 = 3 pages, and 0 records give 0.
  search.PageCount = (records + WebSearchState::kPageSize - 1) / WebSearchState::kPageSize;
  search.CurrentPage = page;
  const int first = (page - 1) * WebSearchState::kPageSize;
  // Two limits, because the last page may be short: page 3 of 45 records starts at offset 40 and
  // stops at 45, which leaves 5 rows.
  for (int i = first; i < records && i < first + WebSearchState::kPageSize; ++i) {
    // IDs run downwards from `records` to 1, so page 1 of 3 records holds 3, 2, 1 and its first
    // row is record 3.
    search.Rows.push_back(Record(records - i));
  }
  return search;
}

// The rights that tests start from before they narrow single fields. `AgentScope` keeps its
// default, so the channel scope alone lets the rows be shown.
core::AMyUserRights AllRights() {
  core::AMyUserRights rights;
  rights.UserName = "alice";
  rights.ViewRight = 1;
  rights.ChannelScope = 1;
  rights.PlayRight = 1;
  rights.DownloadRight = 1;
  rights.DelRight = 1;
  return rights;
}

// The paging part of a page as tokens: a link's position ("first", "2",
// ...), the current page as "*n", and the summary as "=" and its text.
std::vector<std::string> PagingTokens(const std::string& page) {
  // For page 1 of 45 records the tokens are "*1", "2", "3", "next", "last" and "=(1/3 total)
  // 20/page 45 records". A page without the paging paragraph gives no tokens at all, not even the
  // summary.
  const std::string start = "<p align=\"center\" class=\"tdList\">\n";
  const auto from = page.find(start);
  if (from == std::string::npos) return {};
  const auto to = page.find("</p>", from);
  std::string rest = page.substr(from + start.size(), to - from - start.size());
  // Anchored at the start, so tokens are taken strictly one after the other and nothing between
  // them is skipped. Group 1 is the target of a link, group 2 the plain number of the current
  // page.
  static const std::regex kToken(
      R"re(^(?:<a href="gotopage\?page=([^"]*)">[^<]*</a>&nbsp;|(\d+) ))re");
  std::vector<std::string> tokens;
  std::smatch match;
  // Ends at the first text that is neither a link nor a number with a space after it. The summary
  // begins with "(", so it is left over in `rest`.
  while (std::regex_search(rest, match, kToken)) {
    tokens.push_back(match[1].matched ? match[1].str() : "*" + match[2].str());
    // `match` points into `rest`, so its groups have to be read before this assignment replaces
    // the text.
    rest = match.suffix();
  }
  tokens.push_back("=" + rest);
  return tokens;
}

// Fixture of all the tests below: a core state in a temporary folder with known texts, a session
// for "alice", and `Render`, through which nearly every test gets its page. Tests change the state
// or the search first and render afterwards.
class ResultPageTest : public ::testing::Test {
 protected:
  ResultPageTest() : secrets_(home_.path() / "secret.key"), state_(home_.path(), secrets_, clock_) {
    state_.InitGlobals();
    // Known texts for the link captions, the summary and the empty row, so that the expected
    // strings in the tests can be written out in full.
    state_.Texts.update([](core::MessageTexts& texts) {
      texts[TextId::WebFirstPage] = "First";
      texts[TextId::WebPriorPage] = "Prior";
      texts[TextId::WebNextPage] = "Next";
      texts[TextId::WebLastPage] = "Last";
      texts[TextId::WebPage] = "page";
      texts[TextId::WebRecord] = "record";
      texts[TextId::WebRecords] = "records";
      texts[TextId::WebPlay] = "Play";
      texts[TextId::WebDownload] = "Download";
      texts[TextId::WebDelete] = "Delete";
      // Holds quotes, an ampersand and angle brackets on purpose: the delete link puts this text
      // into an attribute, and ResultRowLinksTest expects it there in escaped form.
      texts[TextId::WebConfirmDelete] = "Delete \"it\" & its <file>?";
      texts[TextId::WebResultIsEmpty] = "The result is empty";
      texts[TextId::WebWithoutSearchRight] = "No search right";
    });
    session_.slot = 0;
    session_.user_name = "alice";
  }

  // Shows exactly these monitor columns.
  void ShowMonitorColumns(const std::vector<std::string_view>& names) {
    core::AMonColumnsInfo set = core::DefaultMonColumns();
    // Only the count is reset. Entries of `Shown` at or past `ShownCount` keep their default
    // contents and do not count as shown.
    set.ShownCount = 0;
    // Walks `Defined` rather than `names`, so the columns keep their defined order however the
    // caller lists them. A name that `Defined` lacks is passed over without an error.
    for (const auto& column : set.Defined) {
      if (std::find(names.begin(), names.end(), column.Name) != names.end()) {
        set.Shown[static_cast<std::size_t>(set.ShownCount++)] = column;
      }
    }
    state_.MonColumnSet.publish(set);
  }

  void SetPhoneBook(bool on) {
    state_.SystemSettings.update([on](core::Settings& s) { s.FuncControl.PhoneBookEnable = on; });
  }

  // Renders with the fixture's own session. A test that needs another session calls
  // `RenderResultRows` itself, as ResultEscapingTest does, and then goes without the placeholder
  // check made here.
  std::string Render(const WebSearchState& search, const core::AMyUserRights& rights = AllRights(),
                     EmptyResultText empty = EmptyResultText::kResultIsEmpty) {
    std::string page = RenderResultRows(state_, session_, rights, search, empty);
    // EXPECT and not ASSERT, because the fatal form compiles only in functions that return void.
    // The page is returned even when the check fails.
    EXPECT_FALSE(Contains(page, "{%")) << "a placeholder is left in the page";
    return page;
  }

  // Members are built in this order and destroyed in reverse. `secrets_` needs the path of
  // `home_`, and `state_` is given the path, `secrets_` and `clock_`, so `state_` has to stay
  // below all three.
  test_support::TempFolder home_{"kelvane-web-result"};
  platform::ManualClock clock_;
  platform::SecretBox secrets_;
  core::CoreState state_;
  WebSession session_;
};

// One page, counted from 1, of a result of `records` records, and the tokens that `PagingTokens`
// has to read from it.
struct PagingCase {
  const char* name;
  int records;
  int page;
  std::vector<std::string> tokens;
};

class ResultPagingLinksTest : public ResultPageTest,
                              public ::testing::WithParamInterface<PagingCase> {};

TEST_P(ResultPagingLinksTest, ShowsTheLinksAndTheSummary) {
  const PagingCase& c = GetParam();
  const std::string page = Render(ResultOf(c.records, c.page));
  EXPECT_EQ(PagingTokens(page), c.tokens);
  // A full page has 20 rows and the last page the remainder: page 3 of 45 records has 45 - 40 = 5.
  EXPECT_EQ(DataRows(page), static_cast<std::size_t>(std::min(20, c.records - (c.page - 1) * 20)));
}

// The expected page numbers `from` to `to`, both included, in the notation of `PagingTokens`:
// Numbers(1, 3, 2) gives "1", "*2", "3".
std::vector<std::string> Numbers(int from, int to, int current) {
  std::vector<std::string> tokens;
  for (int n = from; n <= to; ++n) {
    tokens.push_back(n == current ? "*" + std::to_string(n) : std::to_string(n));
  }
  return tokens;
}

// Puts the token lists one after the other, so that a case can combine the fixed links, a run of
// numbers and the summary.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// In these cases the numbers start at 1 and reach nine pages past the current one, as far as there
// are pages: page 1 of 13 links up to 10, page 5 of 20 up to 14. The first page has no "first" and
// "prev", the last page no "next" and "last", and a single record is summed up as "1 record".
INSTANTIATE_TEST_SUITE_P(
    Pages, ResultPagingLinksTest,
    ::testing::Values(
        PagingCase{"FirstOfThree", 45, 1,
                   Join({Numbers(1, 3, 1), {"next", "last", "=(1/3 total) 20/page 45 records"}})},
        PagingCase{
            "LastOfThree", 45, 3,
            Join({{"first", "prev"}, Numbers(1, 3, 3), {"=(3/3 total) 20/page 45 records"}})},
        PagingCase{"MiddleOfThree", 45, 2,
                   Join({{"first", "prev"},
                         Numbers(1, 3, 2),
                         {"next", "last", "=(2/3 total) 20/page 45 records"}})},
        // 250 records make 13 pages: page 5 would link up to 14, capped at 13.
        PagingCase{"FifthOfThirteen", 250, 5,
                   Join({{"first", "prev"},
                         Numbers(1, 13, 5),
                         {"next", "last", "=(5/13 total) 20/page 250 records"}})},
        PagingCase{"FifthOfTwenty", 400, 5,
                   Join({{"first", "prev"},
                         Numbers(1, 14, 5),
                         {"next", "last", "=(5/20 total) 20/page 400 records"}})},
        PagingCase{
            "LastOfThirteen", 250, 13,
            Join({{"first", "prev"}, Numbers(1, 13, 13), {"=(13/13 total) 20/page 250 records"}})},
        PagingCase{
            "FirstOfThirteen", 250, 1,
            Join({Numbers(1, 10, 1), {"next", "last", "=(1/13 total) 20/page 250 records"}})},
        PagingCase{"OneRecord", 1, 1, {"*1", "=(1/1 total) 20/page 1 record"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(ResultPageTest, RowsAlternateTheirColourAndCarryTheirValues) {
  const std::string page = Render(ResultOf(3, 1));
  const auto first = page.find("<tr bgcolor=\"#f5fafa\">");
  const auto second = page.find("<tr bgcolor=\"#ffffff\">");
  // Starts one character past the first row, since rows one and three share a colour and the same
  // search from the start would find row one again.
  const auto third = page.find("<tr bgcolor=\"#f5fafa\">", first + 1);
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(first, second);
  // A missing second row fails here, because npos is the largest value. A missing third row would
  // pass for the same reason, so it is checked separately.
  EXPECT_LT(second, third);
  EXPECT_NE(third, std::string::npos);
  // These are values of record 3, which is the first row because the IDs run downwards. The
  // direction appears as an image with its text in `alt`.
  for (const char* value : {"<img src=\"callin.gif\" alt=\"in\"", ">3</td>", ">2026-05-04</td>",
                            ">10:11:12</td>", ">line-3</td>", ">00:01:05</td>"}) {
    EXPECT_TRUE(Contains(page, value)) << value;
  }
  // The player that the play links feed.
  EXPECT_TRUE(Contains(page, "<audio id=\"WMPlay\" controls preload=\"none\">"));
  EXPECT_TRUE(Contains(page, "document.getElementById(\"WMPlay\").volume = 0.5;"));
  // The play links have `javascript:void(0)` as their target and call this function on a click, so
  // without it in the page they could play nothing.
  EXPECT_TRUE(Contains(page, "function PlayOwnClick()"));
}

// A set of shown monitor columns with the phone book switched on or off, and the optional header
// links and cells that must follow from it.
struct ColumnsCase {
  const char* name;
  std::vector<std::string_view> shown;
  bool phone_book;
  // The header links of the optional columns, in page order.
  std::vector<std::string> header_links;
  // The row's optional values, in page order.
  std::vector<std::string> values;
};

class ResultColumnsTest : public ResultPageTest,
                          public ::testing::WithParamInterface<ColumnsCase> {};

// The optional header links ("iCol=n&bAsc=m") of a page, in order.
std::vector<std::string> OptionalHeaderLinks(const std::string& page) {
  // Group 1 is the column number and group 2 the direction sent. They are returned as
  // "column/direction", for example "11/111".
  static const std::regex kLink(R"(iCol=(\d+)&bAsc=(\d+))");
  std::vector<std::string> links;
  for (std::sregex_iterator it(page.begin(), page.end(), kLink), end; it != end; ++it) {
    const int column = std::stoi((*it)[1]);
    // Keeps the numbers that the optional columns send: 11 for `kAgentID`, 4 for `kAgentName`, 12
    // for `kRings`, 5 for `kCallerID`, and 6 for both `kDtmf` and the phone book column. Links of
    // the fixed columns are dropped.
    if (column == 4 || column == 5 || column == 6 || column == 11 || column == 12) {
      links.push_back((*it)[1].str() + "/" + (*it)[2].str());
    }
  }
  return links;
}

TEST_P(ResultColumnsTest, FollowTheMonitorColumns) {
  const ColumnsCase& c = GetParam();
  ShowMonitorColumns(c.shown);
  SetPhoneBook(c.phone_book);

  WebSearchState search = ResultOf(1, 1);
  // Each header link sends its own column's direction: 100 + its number.
  for (std::size_t n = 0; n < search.SortDirections.size(); ++n) {
    // No two entries are equal, so a link that sends the direction of another column is noticed.
    // With real values of 0 and 1 a mix-up could pass.
    search.SortDirections[n] = 100 + static_cast<int>(n);
  }
  const std::string page = Render(search);
  EXPECT_EQ(OptionalHeaderLinks(page), c.header_links);

  // The result has one record, so the single data row has the first of the two row colours.
  const auto row_at = page.find("<tr bgcolor=\"#f5fafa\">");
  ASSERT_NE(row_at, std::string::npos);
  const auto head_at = page.find("<tr bgcolor=\"#d8ecec\">");
  ASSERT_NE(head_at, std::string::npos);
  // Runs from the header row to the first data row. The cell count below cuts it again at its own
  // "</tr>".
  const std::string head = page.substr(head_at, row_at - head_at);
  const std::string row = page.substr(row_at, page.find("</tr>", row_at) - row_at);
  // Header and row have as many cells.
  EXPECT_EQ(Count(head.substr(0, head.find("</tr>")), "<td"), Count(row, "<td"));
  std::vector<std::string> values;
  // Matches cells of plain text only. The direction cell holds an image and the link cells hold
  // anchors, so their "<" keeps them out of `values`.
  static const std::regex kCell(R"re(<td align="center" class="tdList">([^<]*)</td>)re");
  for (std::sregex_iterator it(row.begin(), row.end(), kCell), end; it != end; ++it) {
    values.push_back((*it)[1]);
  }
  // The fixed cells: channel, date, time, line first, the length and the
  // three links last.
  ASSERT_GE(values.size(), 5u);
  // Drops the four fixed texts in front ("3", the date, the time, "line-1") and the length at the
  // end. The size check above keeps this range valid: with no optional column there are exactly
  // five values and the range is empty.
  EXPECT_EQ(std::vector<std::string>(values.begin() + 4, values.end() - 1), c.values);
}

// The phone book column appears only beside `kCallerID` or `kDtmf`; the cases "None" and
// "PhoneBookWithoutNumbers" have the phone book on and still show no party name. Its header link
// sends column 6 with the direction at index 15, hence "6/115" next to "6/106" for `kDtmf`.
INSTANTIATE_TEST_SUITE_P(
    Columns, ResultColumnsTest,
    ::testing::Values(
        ColumnsCase{"None", {}, true, {}, {}},
        ColumnsCase{"All",
                    {kAgentID, kAgentName, kRings, kCallerID, kDtmf},
                    false,
                    {"11/111", "4/104", "12/112", "5/105", "6/106"},
                    {"A1", "agent-1", "2", "55501", "81"}},
        ColumnsCase{"AllWithPhoneBook",
                    {kAgentID, kAgentName, kRings, kCallerID, kDtmf},
                    true,
                    {"11/111", "4/104", "12/112", "5/105", "6/106", "6/115"},
                    {"A1", "agent-1", "2", "55501", "81", "party-1"}},
        ColumnsCase{
            "CallerWithPhoneBook", {kCallerID}, true, {"5/105", "6/115"}, {"55501", "party-1"}},
        ColumnsCase{"KeysWithPhoneBook", {kDtmf}, true, {"6/106", "6/115"}, {"81", "party-1"}},
        ColumnsCase{"PhoneBookWithoutNumbers",
                    {kAgentName, kRings},
                    true,
                    {"4/104", "12/112"},
                    {"agent-1", "2"}},
        ColumnsCase{"AgentIDOnly", {kAgentID}, false, {"11/111"}, {"A1"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(ResultPageTest, RingsOfZeroOrLessLeaveTheCellEmpty) {
  ShowMonitorColumns({kRings});
  WebSearchState search = ResultOf(2, 1);
  search.Rows[0].Rings = 0;
  search.Rows[1].Rings = -1;
  const std::string page = Render(search);
  // `Record` fills the other cells, so the two empty ones are the rings of the two rows, one with
  // 0 and one with -1.
  EXPECT_EQ(Count(page, "<td align=\"center\" class=\"tdList\"></td>"), 2u);
}

// Three rights (1 granted, 0 not) and the direction text of the row, then which of the three links
// the row must show.
struct LinksCase {
  const char* name;
  int play;
  int download;
  int del;
  const char* direction_text;
  bool play_link;
  bool download_link;
  bool delete_link;
};

class ResultRowLinksTest : public ResultPageTest,
                           public ::testing::WithParamInterface<LinksCase> {};

TEST_P(ResultRowLinksTest, FollowTheRightsAndTheNoAnswerRule) {
  const LinksCase& c = GetParam();
  core::AMyUserRights rights = AllRights();
  rights.PlayRight = c.play;
  rights.DownloadRight = c.download;
  rights.DelRight = c.del;
  WebSearchState search = ResultOf(1, 1);
  search.Rows[0].ID = 7;
  search.Rows[0].DirectionText = c.direction_text;
  search.Rows[0].WaveFilePath = "Data\\2026\\a.wav";
  const std::string page = Render(search, rights);
  // Play and download use the same address, play in the `value` attribute and download in `href`.
  // Matching the whole tag keeps the two apart.
  EXPECT_EQ(Contains(page,
                     "<a href=\"javascript:void(0);\" value=\"play?file=a.wav&rid=7\" "
                     "onclick=\"PlayOwnClick()\">Play</a>"),
            c.play_link);
  EXPECT_EQ(Contains(page, "<a href=\"play?file=a.wav&rid=7\">Download</a>"), c.download_link);
  // The delete link asks first, with the question of the language texts.
  EXPECT_EQ(Contains(page,
                     "<a href=\"delete?rid=7\" data-question=\"Delete &quot;it&quot; &amp; its "
                     "&lt;file&gt;?\" onclick=\"return "
                     "confirm(this.getAttribute('data-question'));\">Delete</a>"),
            c.delete_link);
  // Counts the address in whatever markup it stands, so a link that is forbidden but written
  // differently from the two strings above is still found.
  EXPECT_EQ(Count(page, "play?file="), (c.play_link ? 1u : 0u) + (c.download_link ? 1u : 0u));
}

// A row whose direction text is "no answer" loses play and download although both rights are
// granted, and keeps delete. Another text such as "missed" takes nothing away.
INSTANTIATE_TEST_SUITE_P(
    Rights, ResultRowLinksTest,
    ::testing::Values(LinksCase{"Every", 1, 1, 1, "in", true, true, true},
                      LinksCase{"PlayOnly", 1, 0, 0, "in", true, false, false},
                      LinksCase{"DownloadOnly", 0, 1, 0, "in", false, true, false},
                      LinksCase{"DeleteOnly", 0, 0, 1, "in", false, false, true},
                      LinksCase{"None", 0, 0, 0, "in", false, false, false},
                      LinksCase{"NoAnswerKeepsDelete", 1, 1, 1, "no answer", false, false, true},
                      LinksCase{"OtherMissedText", 1, 1, 0, "missed", true, true, false}),
    [](const auto& info) { return info.param.name; });

// A stored recording path and the file name, already encoded, that the row's links must carry for
// it.
struct FileNameCase {
  const char* name;
  const char* wave_file_path;
  const char* link_file;
};

class ResultFileNameTest : public ResultPageTest,
                           public ::testing::WithParamInterface<FileNameCase> {};

TEST_P(ResultFileNameTest, IsTheLastElementPercentEncoded) {
  const FileNameCase& c = GetParam();
  WebSearchState search = ResultOf(1, 1);
  search.Rows[0].ID = 9;
  search.Rows[0].WaveFilePath = c.wave_file_path;
  const std::string page = Render(search);
  // Reaches from the address up to the closing quote of the attribute, so a folder left in front
  // of the name or a character left behind it breaks the match.
  const std::string link = std::string("play?file=") + c.link_file + "&rid=9\"";
  // Two, because `AllRights` grants both play and download and each link carries the name once.
  EXPECT_EQ(Count(page, link), 2u) << page;
}

// The name begins after the last "\", "/" or ":", whichever comes last: "a/b\c:d/e.wav" gives
// "e.wav". "#" is removed and not encoded. Other special characters are encoded byte by byte in
// UTF-8, so a space becomes "%20" and a plus sign "%2B". An empty path still gives both links,
// with an empty name.
INSTANTIATE_TEST_SUITE_P(
    Names, ResultFileNameTest,
    ::testing::Values(FileNameCase{"Backslashes", "2026\\05\\04\\r1.wav", "r1.wav"},
                      FileNameCase{"Slashes", "Data/2026/r2.wav", "r2.wav"},
                      FileNameCase{"Colon", "C:r3.wav", "r3.wav"},
                      FileNameCase{"LastSeparatorWins", "a/b\\c:d/e.wav", "e.wav"},
                      FileNameCase{"HashRemoved", "x\\a#b#.wav", "ab.wav"},
                      FileNameCase{"Space", "x\\my file.wav", "my%20file.wav"},
                      FileNameCase{"Ampersand", "x\\a&rid=1.wav", "a%26rid%3D1.wav"},
                      FileNameCase{"Quotes", "x\\q\"u'o<t>e.wav", "q%22u%27o%3Ct%3Ee.wav"},
                      FileNameCase{"NonAscii", "x\\张三.wav", "%E5%BC%A0%E4%B8%89.wav"},
                      FileNameCase{"PercentAndPlus", "x\\50%+1.wav", "50%25%2B1.wav"},
                      FileNameCase{"Braces", "x\\{%ASC1%}.wav", "%7B%25ASC1%25%7D.wav"},
                      FileNameCase{"Empty", "", ""}),
    [](const auto& info) { return info.param.name; });

// `plant` writes the payload into one field of the session or of the row. It is a plain function
// pointer, so the lambdas of the cases cannot capture anything.
struct XssCase {
  const char* name;
  void (*plant)(WebSession& session, TRecordInfo& row, const std::string& payload);
};

class ResultEscapingTest : public ResultPageTest, public ::testing::WithParamInterface<XssCase> {};

TEST_P(ResultEscapingTest, ShowsPayloadsAsText) {
  // Switches on every optional column and the phone book, since a payload in a column that is not
  // drawn could not be found in the page.
  ShowMonitorColumns({kAgentID, kAgentName, kRings, kCallerID, kDtmf});
  SetPhoneBook(true);
  for (const std::string payload : {"<script>alert(1)</script>", "\"><img src=x onerror=alert(1)>",
                                    "' onmouseover='alert(1)", "{%ASC1%}", "a&b"}) {
    WebSearchState search = ResultOf(1, 1);
    // A copy for each payload, so that the user name case leaves `session_` as it was.
    WebSession session = session_;
    GetParam().plant(session, search.Rows[0], payload);
    const std::string page =
        RenderResultRows(state_, session, AllRights(), search, EmptyResultText::kResultIsEmpty);
    // A payload must be one that `HtmlEscape` changes, or this check and the next would contradict
    // each other: "a&b" has to appear as "a&amp;b". The text "{%ASC1%}" has the form of a template
    // placeholder and must come out as text too.
    EXPECT_FALSE(Contains(page, payload)) << payload;
    EXPECT_TRUE(Contains(page, HtmlEscape(payload))) << payload;
  }
}

// Each lambda touches a single field, so the name of a failing case tells which field was written
// without escaping.
INSTANTIATE_TEST_SUITE_P(
    Fields, ResultEscapingTest,
    ::testing::Values(
        XssCase{"UserName",
                [](WebSession& s, TRecordInfo&, const std::string& p) { s.user_name = p; }},
        XssCase{"AgentName",
                [](WebSession&, TRecordInfo& r, const std::string& p) { r.AgentName = p; }},
        XssCase{"AgentID",
                [](WebSession&, TRecordInfo& r, const std::string& p) { r.AgentID = p; }},
        XssCase{"CallerID",
                [](WebSession&, TRecordInfo& r, const std::string& p) { r.CallerID = p; }},
        XssCase{"Keys", [](WebSession&, TRecordInfo& r, const std::string& p) { r.DTMF = p; }},
        XssCase{"RemoteName",
                [](WebSession&, TRecordInfo& r, const std::string& p) { r.RemoteName = p; }},
        XssCase{"Line", [](WebSession&, TRecordInfo& r, const std::string& p) { r.LineID = p; }},
        XssCase{"Date", [](WebSession&, TRecordInfo& r, const std::string& p) { r.StartDate = p; }},
        XssCase{"Length",
                [](WebSession&, TRecordInfo& r, const std::string& p) { r.DuringTime = p; }},
        XssCase{"DirectionText",
                [](WebSession&, TRecordInfo& r, const std::string& p) { r.DirectionText = p; }}),
    [](const auto& info) { return info.param.name; });

TEST_F(ResultPageTest, FileNamePayloadsNeverLeaveTheLinkValue) {
  for (const std::string payload :
       {"\"><img src=x onerror=alert(1)>.wav", "x' onclick='alert(1).wav", "a&rid=2&x=.wav"}) {
    WebSearchState search = ResultOf(1, 1);
    search.Rows[0].ID = 4;
    // The payloads contain no path separator and no "#", so the whole payload is the file name.
    // With one of these in it, the name in the link would differ from the `PercentEncode` text
    // expected below.
    search.Rows[0].WaveFilePath = "Data\\" + payload;
    const std::string page = Render(search);
    EXPECT_FALSE(Contains(page, payload)) << payload;
    // The record's own "&rid=4" must follow the name directly. The "&rid=2" inside the third
    // payload is encoded as "%26rid%3D2" and so cannot become a parameter.
    EXPECT_EQ(Count(page, "play?file=" + PercentEncode(payload) + "&rid=4\""), 2u) << payload;
  }
}

// A number of records and the scopes of the user, with the text that the caller asks for in case
// no rows are shown.
struct EmptyCase {
  const char* name;
  int records;
  int channel_scope;
  int agent_scope;
  int agent_rights_mode;
  EmptyResultText text;
  const char* shown;  // the empty row's text; "" when the rows are shown
};

class ResultEmptyTest : public ResultPageTest, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(ResultEmptyTest, ShowsTheEmptyRowWithoutPaging) {
  const EmptyCase& c = GetParam();
  core::AMyUserRights rights = AllRights();
  rights.ChannelScope = c.channel_scope;
  rights.AgentScope = c.agent_scope;
  // Agent scope counts only while this mode is on, so it is set for each case together with the
  // two scopes.
  state_.AgentRightsMode = c.agent_rights_mode;
  WebSearchState search = ResultOf(c.records, 1);
  const std::string page = Render(search, rights, c.text);
  // Goes on to "</table>", so a match also proves that no further row follows the empty one.
  const std::string empty_row = std::string(
                                    "<tr><td colspan=8>&nbsp;</td></tr><tr height=20><td "
                                    "colspan=8 align=center class=tdList><font color= darkgray>") +
                                c.shown + "</td></tr></table>";
  if (*c.shown == '\0') {
    EXPECT_FALSE(Contains(page, "colspan=8"));
    // Five records fit on one page, which has no links to other pages; here the summary "(1/1
    // total)" is what meets the condition.
    EXPECT_TRUE(Contains(page, "gotopage?page=") || Contains(page, "total)"));
    EXPECT_TRUE(Contains(page, "id=\"WMPlay\""));
  } else {
    EXPECT_TRUE(Contains(page, empty_row)) << page;
    // Holds also for the cases with five records in `search`: without a scope in force none of
    // them may be drawn, and paging and player are left out too.
    EXPECT_EQ(DataRows(page), 0u);
    EXPECT_FALSE(Contains(page, "total)"));
    EXPECT_FALSE(Contains(page, "id=\"WMPlay\""));
    // LIST2's footer ends the page.
    EXPECT_TRUE(Contains(page, "bgcolor=\"#006060\""));
  }
  EXPECT_TRUE(page.ends_with("</html>\n") || page.ends_with("</html>")) << page;
}

// Rows are shown when there are records and either `ChannelScope` is not 0, or `AgentScope` is not
// 0 while the agent rights mode is 1. Agent scope 1 with mode 0 therefore gives the empty row. Its
// wording follows the `EmptyResultText` passed in and is not derived from the rights.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResultEmptyTest,
    ::testing::Values(EmptyCase{"NoRows", 0, 1, 0, 0, EmptyResultText::kResultIsEmpty,
                                "The result is empty"},
                      EmptyCase{"NoRowsWithoutRights", 0, 0, 0, 0,
                                EmptyResultText::kWithoutSearchRight, "No search right"},
                      EmptyCase{"RowsButNoChannelScope", 5, 0, 1, 0,
                                EmptyResultText::kResultIsEmpty, "The result is empty"},
                      EmptyCase{"AgentScopeWhileAgentRightsAreInForce", 5, 0, 2, 1,
                                EmptyResultText::kResultIsEmpty, ""},
                      EmptyCase{"NeitherScopeWithAgentRights", 5, 0, 0, 1,
                                EmptyResultText::kWithoutSearchRight, "No search right"},
                      EmptyCase{"ChannelList", 5, 2, 0, 0, EmptyResultText::kResultIsEmpty, ""}),
    [](const auto& info) { return info.param.name; });

// The view right and the two scopes, and which navigation links they must bring. Search and
// statistics share one flag because they appear together.
struct HeaderCase {
  const char* name;
  int view;
  int channel_scope;
  int agent_scope;
  bool channels_state;
  bool search_and_statistic;
};

class ResultHeaderTest : public ResultPageTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(ResultHeaderTest, CarriesTheNavigationOfTheRights) {
  const HeaderCase& c = GetParam();
  core::AMyUserRights rights = AllRights();
  rights.ViewRight = c.view;
  rights.ChannelScope = c.channel_scope;
  rights.AgentScope = c.agent_scope;
  const std::string page = Render(ResultOf(2, 1), rights);
  EXPECT_EQ(Contains(page, "&nbsp;&nbsp;<a href=\"ChannelsState.html\">通道状态</a>"),
            c.channels_state);
  EXPECT_EQ(Contains(page, "&nbsp;&nbsp;<a href=\"Search.html\">查询</a>"), c.search_and_statistic);
  EXPECT_EQ(Contains(page, "&nbsp;&nbsp;<a href=\"Statistic.html\">统计</a>"),
            c.search_and_statistic);
  // The greeting, the password link and the log-out link are expected in every case, whatever the
  // rights are.
  EXPECT_TRUE(Contains(page, "您好, <b>alice</b>"));
  EXPECT_TRUE(Contains(page, "<a href=\"ModifyPass.html\">修改密码</a>"));
  EXPECT_TRUE(Contains(page, "<a href=\"Logout.html\">退出登录</a>"));
}

// `ViewRight` alone decides on the channel state link. Either scope brings search and statistics:
// "AgentsOnly" has them with channel scope 0 and agent scope 2.
INSTANTIATE_TEST_SUITE_P(Rights, ResultHeaderTest,
                         ::testing::Values(HeaderCase{"ViewAndSearch", 1, 1, 0, true, true},
                                           HeaderCase{"SearchOnly", 0, 2, 0, false, true},
                                           HeaderCase{"AgentsOnly", 0, 0, 2, false, true},
                                           HeaderCase{"ViewOnly", 1, 0, 0, true, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ResultPageTest, HeaderLinksSendTheSortDirections) {
  WebSearchState search = ResultOf(1, 1);
  // Indexed by column number, with zeros at 1, 3, 7 and 10 among the links checked, so those four
  // must send bAsc=0 and the others bAsc=1.
  search.SortDirections = {1, 0, 1, 0, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 1};
  const std::string page = Render(search);
  // The "&" after the column number keeps iCol=1 from matching iCol=10, and the closing quote ends
  // the direction. Column 4 is an optional one, so this test relies on the monitor columns that
  // the state starts with.
  for (const char* link : {"iCol=0&bAsc=1\"", "iCol=10&bAsc=0\"", "iCol=1&bAsc=0\"",
                           "iCol=2&bAsc=1\"", "iCol=3&bAsc=0\"", "iCol=7&bAsc=0\"",
                           "iCol=8&bAsc=1\"", "iCol=9&bAsc=1\"", "iCol=4&bAsc=1\""}) {
    EXPECT_TRUE(Contains(page, link)) << link;
  }
  for (const char* caption :
       {"<b>通道</b>", "<b>日期</b>", "<b>时间</b>", "<b>线路</b>", "<b>长度</b>"}) {
    EXPECT_TRUE(Contains(page, caption)) << caption;
  }
}

}  // namespace
}  // namespace kelvane::web
