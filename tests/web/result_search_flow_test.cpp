// A search's result walked through over real HTTP on 127.0.0.1, on a real
// CallLog.dat: "/search", then "/gotopage" and "/controlpanel".
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/call_log_info.h"
#include "result_web_fixture.h"

namespace kelvane::web {
namespace {

using result_test::Browser;
using result_test::ResultWebTest;

// Record number `i` (its ID once stored in order): a channel of four, a
// start date and time and a length of its own.
core::ACallLogInfo StoredRecord(int i) {
  char date[32];
  char time[32];
  char length[32];
  // Days run from 1 to 28 and start again, so dates do not follow the IDs: record 27 falls on the
  // 28th, record 28 on the 1st.
  std::snprintf(date, sizeof date, "2026-05-%02d", 1 + i % 28);
  // Minute and second come from `i` itself, so start times differ for each record below 3600.
  // Record 250 starts at 10:04:10.
  std::snprintf(time, sizeof time, "10:%02d:%02d", i / 60, i % 60);
  // 37 and 3600 share no factor, so fewer than 3600 records never share a length and a sort by
  // length has no ties. Record 45 lasts 1665 seconds, "00:27:45".
  const int seconds = (i * 37) % 3600;
  std::snprintf(length, sizeof length, "00:%02d:%02d", seconds / 60, seconds % 60);
  core::ACallLogInfo r;
  // Channels repeat from 1 to 4, so a sort by channel has many ties for date and time to settle.
  r.Chan = 1 + i % 4;
  r.CallType = 0;
  r.StartDate = date;
  r.StartTime = time;
  r.DuringTime = length;
  r.LineID = "line" + std::to_string(i);
  r.CallerID = "555" + std::to_string(i);
  r.WaveFilePath = "2026\\05\\rec" + std::to_string(i) + ".wav";
  r.SeqID = "S" + std::to_string(i);
  return r;
}

// The record IDs of a result page in their order, from their delete links.
std::vector<int> RowIDs(const std::string& page) {
  std::vector<int> ids;
  const std::string link = "<a href=\"delete?rid=";
  for (auto at = page.find(link); at != std::string::npos; at = page.find(link, at + 1)) {
    // std::stoi stops at the first character that is no digit, so the rest of the page may follow
    // the number.
    ids.push_back(std::stoi(page.substr(at + link.size())));
  }
  return ids;
}

// IDs `from` down to `to`.
std::vector<int> Down(int from, int to) {
  // Both ends are included: 45 down to 26 gives the 20 IDs of a full page.
  std::vector<int> ids;
  for (int id = from; id >= to; --id)
    ids.push_back(id);
  return ids;
}

// The text between the rows and the player: the paging links and summary.
std::string PagingOf(const std::string& page) {
  const std::string start = "<p align=\"center\" class=\"tdList\">\n";
  const auto from = page.find(start);
  // A page without the paging paragraph gives an empty text.
  if (from == std::string::npos) return {};
  const auto to = page.find("</p>", from);
  // Both the opening marker and the closing tag are cut off.
  return page.substr(from + start.size(), to - from - start.size());
}

class ResultSearchFlowTest : public ResultWebTest {
 protected:
  // Must run before Search or Get, because the browser they use is logged on here. Records go in
  // by rising `i`, which makes their IDs 1 to `count`.
  void Store(int count) {
    for (int i = 1; i <= count; ++i)
      records_in_.push_back(StoredRecord(i));
    ASSERT_EQ(call_log_.InsertCallLogs(records_in_), 0);
    AddUser("alice");
    alice_ = std::make_unique<Browser>(LoggedOn("alice"));
  }

  // Posts no filter field, so the search finds all the records stored.
  std::string Search() { return Body(alice_->Post("/search", "submit=1")); }
  std::string Get(const std::string& path) { return Body(alice_->Get(path)); }

  static std::string Body(const httplib::Result& result) {
    EXPECT_TRUE(result && result->status == 200);
    // Without a response the test has already failed above. The empty text lets the caller go on
    // without touching a null result.
    return result ? result->body : std::string();
  }

  // The IDs of the stored records sorted by `less`, IDs 1 on.
  template <class Less>
  std::vector<int> SortedIDs(Less less) const {
    std::vector<int> ids;
    for (int id = 1; id <= static_cast<int>(records_in_.size()); ++id)
      ids.push_back(id);
    // Sorts IDs by looking up their records; ID n is at index n - 1. std::sort does not keep equal
    // elements in order, so `less` must settle ties itself.
    std::sort(ids.begin(), ids.end(), [&](int a, int b) {
      return less(records_in_[static_cast<std::size_t>(a - 1)],
                  records_in_[static_cast<std::size_t>(b - 1)]);
    });
    return ids;
  }

  // The records in the order they were inserted, which SortedIDs relies on to get from an ID to
  // its record.
  std::vector<core::ACallLogInfo> records_in_;
  std::unique_ptr<Browser> alice_;
};

TEST_F(ResultSearchFlowTest, FortyFiveRecordsMakeThreePages) {
  Store(45);
  const std::string first = Search();
  // Without a chosen order the highest ID comes first: page 1 holds 45 to 26, page 2 holds 25 to 6
  // and page 3 the last five.
  EXPECT_EQ(RowIDs(first), Down(45, 26));
  EXPECT_NE(PagingOf(first).find("(1/3 total) 20/页 45 条记录"), std::string::npos);
  // The first page offers no link to the first page, just as the last offers none to the next.
  EXPECT_EQ(PagingOf(first).find("page=first"), std::string::npos);

  const std::string third = Get("/gotopage?page=3");
  EXPECT_EQ(RowIDs(third), Down(5, 1));
  EXPECT_NE(PagingOf(third).find("(3/3 total) 20/页 45 条记录"), std::string::npos);
  EXPECT_NE(PagingOf(third).find("page=first"), std::string::npos);
  EXPECT_EQ(PagingOf(third).find("page=next"), std::string::npos);

  // The requests build on each other: "prev" starts from page 3 and reaches page 2, then "FIRST"
  // returns to page 1, where the refused page 4 must leave the session.
  EXPECT_EQ(RowIDs(Get("/gotopage?page=prev")), Down(25, 6));
  EXPECT_EQ(RowIDs(Get("/gotopage?page=FIRST")), Down(45, 26));
  EXPECT_EQ(Get("/gotopage?page=4"), "");
  EXPECT_EQ(SearchOf("alice").CurrentPage, 1);
}

TEST_F(ResultSearchFlowTest, TwoHundredFiftyRecordsLinkTheirThirteenPages) {
  Store(250);
  Search();
  const std::string fifth = Get("/gotopage?page=5");
  // Four pages of 20 come before the fifth, so it starts at 250 - 80 = 170.
  EXPECT_EQ(RowIDs(fifth), Down(170, 151));
  const std::string paging = PagingOf(fifth);
  EXPECT_NE(paging.find("page=13\""), std::string::npos);
  // 250 records fill 12 pages and half of a 13th, so 13 is the highest page linked.
  EXPECT_EQ(paging.find("page=14\""), std::string::npos);
  // The current page stands as a plain number between the links.
  EXPECT_NE(paging.find("&nbsp;5 <a"), std::string::npos) << paging;
  EXPECT_NE(paging.find("(5/13 total) 20/页 250 条记录"), std::string::npos);

  const std::string last = Get("/gotopage?page=last");
  EXPECT_EQ(RowIDs(last), Down(10, 1));
  EXPECT_EQ(PagingOf(last).find("page=next"), std::string::npos);
  EXPECT_EQ(Get("/gotopage?page=next"), "");
  EXPECT_EQ(Get("/gotopage?page=2147483647"), "");
  EXPECT_EQ(SearchOf("alice").CurrentPage, 13);
}

TEST_F(ResultSearchFlowTest, SortingKeepsThePageAndOrdersEveryPage) {
  Store(45);
  Search();
  Get("/gotopage?page=2");

  // Length ascending, then descending: the page stays the second.
  const auto by_length =
      SortedIDs([](const auto& a, const auto& b) { return a.DuringTime < b.DuringTime; });
  const std::string up = Get("/controlpanel?sess=sort&iCol=7&bAsc=1");
  // Page 2 covers places 20 to 39 of the sorted list, so the sort must run over the whole result
  // and not just over the rows already shown.
  EXPECT_EQ(RowIDs(up), std::vector<int>(by_length.begin() + 20, by_length.begin() + 40));
  EXPECT_NE(up.find("iCol=7&bAsc=0\""), std::string::npos);
  // Paging after a sort keeps the order. It also moves the session to page 1, which is why the
  // descending sort below shows the first 20.
  EXPECT_EQ(RowIDs(Get("/gotopage?page=1")),
            std::vector<int>(by_length.begin(), by_length.begin() + 20));
  const std::string down = Get("/controlpanel?sess=sort&iCol=7&bAsc=0");
  // Descending is the ascending list read backwards, which holds because no two lengths are equal.
  EXPECT_EQ(RowIDs(down), std::vector<int>(by_length.rbegin(), by_length.rbegin() + 20));

  // The channel, then the start date and time ascending: the date column's
  // direction is still 0 after the search.
  const auto by_channel = SortedIDs([](const auto& a, const auto& b) {
    if (a.Chan != b.Chan) return a.Chan < b.Chan;
    // Date and time have fixed widths, so the joined text sorts in order of time.
    return a.StartDate + a.StartTime < b.StartDate + b.StartTime;
  });
  EXPECT_EQ(RowIDs(Get("/controlpanel?sess=sort&iCol=10&bAsc=1")),
            std::vector<int>(by_channel.begin(), by_channel.begin() + 20));
  // The last page holds places 40 to 44, five records.
  EXPECT_EQ(RowIDs(Get("/gotopage?page=last")),
            std::vector<int>(by_channel.begin() + 40, by_channel.end()));
}

TEST_F(ResultSearchFlowTest, RefusedValuesLeaveTheResultWhereItWas) {
  Store(45);
  Search();
  Get("/gotopage?page=2");
  // Taken on page 2 and not page 1, so a refusal that reset the page would show.
  const WebSearchState before = SearchOf("alice");
  for (const std::string path :
       {"/gotopage?page=1%20OR%201%3D1", "/gotopage?page=99999999999", "/gotopage?page=abc",
        "/controlpanel?sess=sort&iCol=1%20OR%201%3D1&bAsc=1",
        "/controlpanel?sess=sort&iCol=3&bAsc=1%3B%20DROP%20TABLE%20CallLogTable"}) {
    // The paths are already encoded by hand: %20 is a blank, %3D an equals sign and %3B a
    // semicolon.
    const auto result = alice_->Get(path);
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(result->status, 400) << path;
  }
  const WebSearchState after = SearchOf("alice");
  EXPECT_EQ(after.CurrentPage, before.CurrentPage);
  EXPECT_EQ(after.Order, before.Order);
  EXPECT_EQ(after.SortDirections, before.SortDirections);
  // Loads the page again to show that the result can still be used, in its old order.
  EXPECT_EQ(RowIDs(Get("/gotopage?page=2")), Down(25, 6));
}

}  // namespace
}  // namespace kelvane::web
