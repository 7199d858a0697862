// "/gotopage" and "/controlpanel" over real HTTP on 127.0.0.1: the pages
// they reach, the orders they choose, and the values they refuse without
// touching the session.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/records/web_result_order.h"
#include "result_web_fixture.h"

namespace kelvane::web {
namespace {

using result_test::Browser;
using result_test::FormEncode;
using result_test::ResultWebTest;

// Sends paging and sorting requests from a logged-on browser and checks both the reply and the
// search state left in the session. A test usually plants a state built by Searched through
// SetSearchOf, sends its request with GotoPage or Sort, and reads the state back with SearchOf.
// ExpectReply tells three replies apart: a result page, an empty body for a readable value that
// leads nowhere, and status 400 for a value that cannot be read. ExpectSameSearch then shows that
// a refused request changed nothing and that an accepted one changed only its own fields.
constexpr std::string_view kBadParameter = "The request carries a parameter that is not valid.";

// The state a search of `records` records leaves, on page `page`.
WebSearchState Searched(int records, int page) {
  // Condition, Order and SortDirections keep their defaults, so a test sets only those it is
  // about.
  WebSearchState search;
  search.Searched = true;
  search.RecordCount = records;
  // Rounds up, so a part-filled last page counts: with 20 rows to a page, 45 records give (45 +
  // 19) / 20 = 3 pages.
  search.PageCount = (records + WebSearchState::kPageSize - 1) / WebSearchState::kPageSize;
  search.CurrentPage = page;
  return search;
}

// Everything of a search state but the rows of its page.
void ExpectSameSearch(const WebSearchState& a, const WebSearchState& b) {
  // Rows are left out because a request that shows a page may reload them, while the fields below
  // must match exactly.
  EXPECT_EQ(a.Searched, b.Searched);
  EXPECT_EQ(a.Condition, b.Condition);
  EXPECT_EQ(a.RecordCount, b.RecordCount);
  EXPECT_EQ(a.PageCount, b.PageCount);
  EXPECT_EQ(a.CurrentPage, b.CurrentPage);
  EXPECT_EQ(a.PageSize, b.PageSize);
  EXPECT_EQ(a.Order, b.Order);
  EXPECT_EQ(a.SortDirections, b.SortDirections);
}

// An empty reply still has status 200. Only kBadRequest changes the status, so a test can tell a
// number out of range from text that is no number.
enum class Reply { kPage, kEmpty, kBadRequest };

// Checks a reply of the kind expected.
void ExpectReply(const httplib::Result& result, Reply expected, const std::string& what) {
  // A fatal failure leaves only this helper, here before the missing response would be
  // dereferenced below.
  ASSERT_TRUE(result) << what;
  switch (expected) {
    case Reply::kPage:
      EXPECT_EQ(result->status, 200) << what;
      // The closing tag shows that the page was sent to its end, and the sort link below that it
      // is the result list and not some other page with status 200.
      EXPECT_NE(result->body.find("</html>"), std::string::npos) << what;
      EXPECT_NE(result->body.find("controlpanel?sess=sort"), std::string::npos) << what;
      break;
    case Reply::kEmpty:
      EXPECT_EQ(result->status, 200) << what;
      EXPECT_EQ(result->body, "") << what;
      break;
    case Reply::kBadRequest:
      EXPECT_EQ(result->status, 400) << what;
      EXPECT_NE(result->body.find(kBadParameter), std::string::npos) << what;
      break;
  }
}

// GoogleTest builds a new fixture for each test, so no test or parameter case sees the session
// another one left behind.
class ResultPagingTest : public ResultWebTest {
 protected:
  ResultPagingTest() {
    // The account has to be stored before LoggedOn can log on with it. The base class has already
    // started the server by now.
    AddUser("alice");
    alice_ = std::make_unique<Browser>(LoggedOn("alice"));
  }

  httplib::Result GotoPage(const std::string& value) {
    // Encoding lets the server see the value exactly as the case spells it. Sent bare, the plus of
    // "+2" would commonly be read as a blank.
    return alice_->Get("/gotopage?page=" + FormEncode(value));
  }
  // Column and direction are strings so that words, empty values and numbers too large for an int
  // can be sent as well.
  httplib::Result Sort(const std::string& column, const std::string& ascending,
                       const std::string& sess = "sort") {
    return alice_->Get("/controlpanel?sess=" + FormEncode(sess) + "&iCol=" + FormEncode(column) +
                       "&bAsc=" + FormEncode(ascending));
  }

  std::unique_ptr<Browser> alice_;
};

// One request to "/gotopage" from a given page. Where the reply is not a page, `page` equals
// `current`.
struct GotoCase {
  const char* name;
  int current;  // of 3 pages
  const char* value;
  Reply reply;
  int page;  // the current page afterwards
};

class GotoPageTest : public ResultPagingTest, public ::testing::WithParamInterface<GotoCase> {};

TEST_P(GotoPageTest, ReachesOnlyPagesOfTheResult) {
  const GotoCase& c = GetParam();
  // 45 records make pages 1 to 3. The test stores no calls, so the limits must come from the page
  // count in the session, and that count must still be 3 afterwards.
  const WebSearchState before = Searched(45, c.current);
  SetSearchOf("alice", before);
  ExpectReply(GotoPage(c.value), c.reply, c.name);
  WebSearchState expected = before;
  // The current page is the one field a request may change. For a refused value this assignment
  // changes nothing, so the whole state must be as it was.
  expected.CurrentPage = c.page;
  ExpectSameSearch(SearchOf("alice"), expected);
}

// The words work in any case and blanks around a number are ignored. "0", "4", "-1" and the
// largest int are read as numbers but lie outside 1 to 3, so the reply is empty. "+2", "0x2",
// "1.5", "2abc" and 99999999999, which does not fit an int, are not accepted as numbers at all and
// give status 400.
INSTANTIATE_TEST_SUITE_P(
    Values, GotoPageTest,
    ::testing::Values(GotoCase{"First", 2, "first", Reply::kPage, 1},
                      GotoCase{"PrevInCapitals", 2, "PREV", Reply::kPage, 1},
                      GotoCase{"Next", 2, "Next", Reply::kPage, 3},
                      GotoCase{"Last", 1, "lAsT", Reply::kPage, 3},
                      GotoCase{"Number", 1, "2", Reply::kPage, 2},
                      GotoCase{"NumberInBlanks", 1, " 3 ", Reply::kPage, 3},
                      GotoCase{"CurrentAgain", 2, "2", Reply::kPage, 2},
                      GotoCase{"NextAfterTheLast", 3, "next", Reply::kEmpty, 3},
                      GotoCase{"PrevBeforeTheFirst", 1, "prev", Reply::kEmpty, 1},
                      GotoCase{"Zero", 2, "0", Reply::kEmpty, 2},
                      GotoCase{"BeyondTheLast", 2, "4", Reply::kEmpty, 2},
                      GotoCase{"Negative", 2, "-1", Reply::kEmpty, 2},
                      GotoCase{"LargestInt", 2, "2147483647", Reply::kEmpty, 2},
                      GotoCase{"Word", 2, "abc", Reply::kBadRequest, 2},
                      GotoCase{"Empty", 2, "", Reply::kBadRequest, 2},
                      GotoCase{"Injection", 2, "1 OR 1=1", Reply::kBadRequest, 2},
                      GotoCase{"Overflow", 2, "99999999999", Reply::kBadRequest, 2},
                      GotoCase{"Fraction", 2, "1.5", Reply::kBadRequest, 2},
                      GotoCase{"Plus", 2, "+2", Reply::kBadRequest, 2},
                      GotoCase{"Hex", 2, "0x2", Reply::kBadRequest, 2},
                      GotoCase{"TrailingText", 2, "2abc", Reply::kBadRequest, 2}),
    [](const auto& info) { return info.param.name; });

// Adding one to 2147483647 is undefined for a signed int and often wraps to a negative number,
// which a plain comparison with the page count would let through.
TEST_F(ResultPagingTest, NextFromTheLargestPageDoesNotOverflow) {
  WebSearchState search = Searched(45, 3);
  // Page and page count are raised together, so the session stands on its last page. The record
  // count stays 45 and plays no part in the expected refusal.
  search.CurrentPage = 2147483647;
  search.PageCount = 2147483647;
  SetSearchOf("alice", search);
  // The page count is the largest int: "next" lies beyond it.
  ExpectReply(GotoPage("next"), Reply::kEmpty, "next");
  ExpectSameSearch(SearchOf("alice"), search);
}

// `ascending` is an int and not a bool because values other than 0 and 1 are sent too: 5 and -1
// must both sort descending.
struct SortCase {
  const char* name;
  int column;
  int ascending;
  int date_direction;  // sort direction 1 before the request
  const char* order_by;
};

class SortTest : public ResultPagingTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(SortTest, OrdersByTheColumnsTable) {
  const SortCase& c = GetParam();
  // Starting on page 2 shows that a sort keeps the current page instead of going back to the
  // first.
  WebSearchState before = Searched(45, 2);
  // The stored direction of column 1 decides how ties on the other columns are ordered: 0 gives
  // ascending date and time, 1 descending. AgentNameTieDown sorts names ascending but has 1 here,
  // so its ties run "StartDate desc, StartTime desc".
  before.SortDirections[1] = c.date_direction;
  SetSearchOf("alice", before);
  const auto result = Sort(std::to_string(c.column), std::to_string(c.ascending));
  ExpectReply(result, Reply::kPage, c.name);

  const WebSearchState after = SearchOf("alice");
  EXPECT_EQ(core::records::WebOrderByList(after.Order), std::string(c.order_by));
  // The stored direction is what the column's next link will ask for, the opposite of the one just
  // used. A request with 1 leaves 0; one with 0, 5 or -1 leaves 1.
  const int turned = c.ascending == 1 ? 0 : 1;
  WebSearchState expected = before;
  // The order is taken over from the result because the ORDER BY text above has already checked
  // it. The comparison is left to prove that just one direction slot changed besides it.
  expected.Order = after.Order;
  expected.SortDirections[static_cast<std::size_t>(c.column)] = turned;
  ExpectSameSearch(after, expected);
  // Every column but the scores is in the page's header, with its new direction.
  if (c.column < 13) {
    // The "&" after the column number keeps column 1 from matching column 11, and the closing
    // quote ends the direction. Column 5 sorted with 0 must give iCol=5&bAsc=1 and the quote.
    const std::string link =
        "iCol=" + std::to_string(c.column) + "&bAsc=" + std::to_string(turned) + "\"";
    EXPECT_NE(result->body.find(link), std::string::npos) << link;
  }
}

// Column 1 sorts by date and then time, column 2 by time alone, and the other columns here fall
// back to date and time for ties. Columns 8 and 9 have no entry because they cannot be sorted by;
// the refused cases cover them.
INSTANTIATE_TEST_SUITE_P(
    Columns, SortTest,
    ::testing::Values(
        SortCase{"DateUp", 1, 1, 0, "StartDate asc, StartTime asc"},
        SortCase{"DateDown", 1, 0, 1, "StartDate desc, StartTime desc"},
        SortCase{"TimeUp", 2, 1, 0, "StartTime asc"},
        SortCase{"TimeDown", 2, 5, 0, "StartTime desc"},
        SortCase{"LineUpTieUp", 3, 1, 0, "LineID asc, StartDate asc, StartTime asc"},
        SortCase{"LineDownTieDown", 3, 0, 1, "LineID desc, StartDate desc, StartTime desc"},
        SortCase{"AgentNameTieDown", 4, 1, 1, "AgentName asc, StartDate desc, StartTime desc"},
        SortCase{"CallerID", 5, 0, 0, "CallerID desc, StartDate asc, StartTime asc"},
        SortCase{"Keys", 6, 1, 0, "DTMF asc, StartDate asc, StartTime asc"},
        SortCase{"Length", 7, 1, 0, "DuringTime asc, StartDate asc, StartTime asc"},
        SortCase{"Channel", 10, 1, 0, "Chan asc, StartDate asc, StartTime asc"},
        SortCase{"AgentID", 11, 0, 0, "AgentID desc, StartDate asc, StartTime asc"},
        SortCase{"Rings", 12, 1, 1, "Rings asc, StartDate desc, StartTime desc"},
        SortCase{"TestScore", 13, 1, 0, "TestScore asc, StartDate asc, StartTime asc"},
        SortCase{"TestGrade", 14, -1, 0, "TestGrade desc, StartDate asc, StartTime asc"}),
    [](const auto& info) { return info.param.name; });

// The request's three values exactly as sent, and the kind of refusal expected.
struct RefusedSortCase {
  const char* name;
  const char* sess;
  const char* column;
  const char* ascending;
  Reply reply;
};

class RefusedSortTest : public ResultPagingTest,
                        public ::testing::WithParamInterface<RefusedSortCase> {};

TEST_P(RefusedSortTest, LeavesTheSessionAsItWas) {
  const RefusedSortCase& c = GetParam();
  WebSearchState before = Searched(45, 2);
  // An earlier sort on column 3 is planted so that a refusal that cleared the order would be
  // noticed.
  before.Order = {3, true, true};
  SetSearchOf("alice", before);
  ExpectReply(Sort(c.column, c.ascending, c.sess), c.reply, c.name);
  ExpectSameSearch(SearchOf("alice"), before);
}

// A readable number that names no sortable column gets an empty reply, and so does any `sess`
// other than "sort", even with a valid column and direction. An unreadable or overflowing column
// or direction gets status 400.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusedSortTest,
    ::testing::Values(
        RefusedSortCase{"ColumnZero", "sort", "0", "1", Reply::kEmpty},
        RefusedSortCase{"ColumnEight", "sort", "8", "1", Reply::kEmpty},
        RefusedSortCase{"ColumnNine", "sort", "9", "0", Reply::kEmpty},
        RefusedSortCase{"ColumnFifteen", "sort", "15", "1", Reply::kEmpty},
        RefusedSortCase{"Column99", "sort", "99", "1", Reply::kEmpty},
        RefusedSortCase{"NegativeColumn", "sort", "-1", "1", Reply::kEmpty},
        RefusedSortCase{"LargestColumn", "sort", "2147483647", "1", Reply::kEmpty},
        RefusedSortCase{"OtherSess", "filter", "3", "1", Reply::kEmpty},
        RefusedSortCase{"EmptySess", "", "3", "1", Reply::kEmpty},
        RefusedSortCase{"ColumnWord", "sort", "abc", "1", Reply::kBadRequest},
        RefusedSortCase{"ColumnEmpty", "sort", "", "1", Reply::kBadRequest},
        RefusedSortCase{"ColumnInjection", "sort", "1 OR 1=1", "1", Reply::kBadRequest},
        RefusedSortCase{"ColumnOverflow", "sort", "99999999999", "1", Reply::kBadRequest},
        RefusedSortCase{"DirectionWord", "sort", "3", "abc", Reply::kBadRequest},
        RefusedSortCase{"DirectionEmpty", "sort", "3", "", Reply::kBadRequest},
        RefusedSortCase{"DirectionInjection", "sort", "3", "1 OR 1=1", Reply::kBadRequest},
        RefusedSortCase{"DirectionOverflow", "sort", "3", "99999999999", Reply::kBadRequest}),
    [](const auto& info) { return info.param.name; });

TEST_F(ResultPagingTest, SessInAnyCaseSorts) {
  SetSearchOf("alice", Searched(45, 1));
  ExpectReply(Sort("5", "1", "SoRt"), Reply::kPage, "SoRt");
  EXPECT_EQ(SearchOf("alice").Order, (core::records::WebResultOrder{5, true, true}));
}

// Follows the sort link four times, each time the one the page before offered.
TEST_F(ResultPagingTest, TheHeaderLinkTurnsTheDirectionRoundEachTime) {
  SetSearchOf("alice", Searched(45, 2));
  // The caller ID column's link asks for ascending first, then alternates.
  std::string link = "controlpanel?sess=sort&iCol=5&bAsc=1";
  for (const bool ascending : {true, false, true, false}) {
    // The links in the page are relative, so the slash is put in front here.
    const auto result = alice_->Get("/" + link);
    ExpectReply(result, Reply::kPage, link);
    const WebSearchState after = SearchOf("alice");
    EXPECT_EQ(after.Order.Column, 5);
    EXPECT_EQ(after.Order.Ascending, ascending);
    EXPECT_EQ(after.CurrentPage, 2);
    // The link expected next is built from the direction just applied, and is followed only after
    // being looked for in the page. After bAsc=1 the page must offer bAsc=0.
    const std::string next =
        "controlpanel?sess=sort&iCol=5&bAsc=" + std::string(ascending ? "0" : "1");
    EXPECT_NE(result->body.find(next + "\""), std::string::npos) << next;
    link = next;
  }
}

TEST_F(ResultPagingTest, BeforeAnySearchNothingAnswersOrChanges) {
  const WebSearchState before = SearchOf("alice");
  // Checks the starting point: had the new session already held a search, the empty replies below
  // would prove nothing.
  ASSERT_FALSE(before.Searched);
  // These values are well formed and would be accepted after a search, so the missing search is
  // the one reason for the empty reply.
  for (const std::string path :
       {"/gotopage?page=1", "/gotopage?page=first", "/gotopage?page=last",
        "/controlpanel?sess=sort&iCol=3&bAsc=1", "/controlpanel?sess=sort&iCol=1&bAsc=0"}) {
    ExpectReply(alice_->Get(path), Reply::kEmpty, path);
    ExpectSameSearch(SearchOf("alice"), before);
  }
}

TEST_F(ResultPagingTest, WithoutASessionTheActionsAskForALogin) {
  SetSearchOf("alice", Searched(45, 2));
  // A second browser that never logs on, while alice's session stays open on the same server.
  Browser stranger(server_->Port());
  for (const std::string path : {"/gotopage?page=1", "/controlpanel?sess=sort&iCol=3&bAsc=1"}) {
    const auto result = stranger.Get(path);
    ASSERT_TRUE(result) << path;
    // The reply leads to the login page, which is none of the three kinds ExpectReply knows, so
    // the body is checked directly.
    EXPECT_NE(result->body.find("Index.html"), std::string::npos) << path;
  }
  // The stranger's valid requests must not have reached the one session that does hold a search.
  ExpectSameSearch(SearchOf("alice"), Searched(45, 2));
}

}  // namespace
}  // namespace kelvane::web
