// The record search's parts without a database: date presets, the
// statement built from the conditions, the line filter, the result list.
#include <bit>
#include <chrono>
#include <cstdio>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/config/column_sets.h"
#include "core/records/date_presets.h"
#include "core/records/line_filter_matcher.h"
#include "core/records/result_list.h"
#include "core/records/search_query.h"

namespace kelvane::core::records {
namespace {

using namespace std::chrono;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Pair;

// The text must be year-month-day in digits, such as "2024-03-17". A part that sscanf can't read
// stays 0, which yields an invalid date instead of an exception.
year_month_day Day(const char* text) {
  int y = 0;
  unsigned m = 0, d = 0;
  std::sscanf(text, "%d-%u-%u", &y, &m, &d);
  return year(y) / month(m) / day(d);
}

// The day taken as today is part of each case, so no result depends on the machine's clock. Both
// ends are bare dates and both are inside the period; the test adds the times of day.
struct PresetCase {
  const char* today;
  DatePreset preset;
  const char* from;
  const char* to;
};

class DatePresetTest : public ::testing::TestWithParam<PresetCase> {};

// MomentText writes date and time with nothing between them, so the start of 17 March 2024 reads
// "2024-03-1700:00:00". The search statement joins StartDate and StartTime the same way, so both
// sides must keep this layout for the text comparison to work.
TEST_P(DatePresetTest, GivesWholeDays) {
  const PresetCase& c = GetParam();
  const SearchPeriod p = PresetPeriod(c.preset, Day(c.today));
  EXPECT_EQ(MomentText(p.from), std::string(c.from) + "00:00:00");
  EXPECT_EQ(MomentText(p.to), std::string(c.to) + "23:59:59");
}

using P = DatePreset;
// Weeks run from Monday to Sunday: for Wednesday or Sunday alike the start is the Monday before,
// and 2024-01-01, itself a Monday, starts its own week. A current period reaches its natural end
// even when that is still to come: on 2024-01-01 this year already runs to 2024-12-31.
INSTANTIATE_TEST_SUITE_P(FixedDays, DatePresetTest,
                         ::testing::Values(
                             // A Sunday: the week that ends on it.
                             PresetCase{"2024-03-17", P::kToday, "2024-03-17", "2024-03-17"},
                             PresetCase{"2024-03-17", P::kYesterday, "2024-03-16", "2024-03-16"},
                             PresetCase{"2024-03-17", P::kThisWeek, "2024-03-11", "2024-03-17"},
                             PresetCase{"2024-03-17", P::kLastWeek, "2024-03-04", "2024-03-10"},
                             // 31 March: last month is February of a leap year.
                             PresetCase{"2024-03-31", P::kThisMonth, "2024-03-01", "2024-03-31"},
                             PresetCase{"2024-03-31", P::kLastMonth, "2024-02-01", "2024-02-29"},
                             PresetCase{"2024-03-31", P::kThisQuarter, "2024-01-01", "2024-03-31"},
                             PresetCase{"2024-03-31", P::kLastQuarter, "2023-10-01", "2023-12-31"},
                             PresetCase{"2024-03-31", P::kThisWeek, "2024-03-25", "2024-03-31"},
                             // In the first quarter, the last quarter is the year before's.
                             PresetCase{"2024-02-10", P::kLastQuarter, "2023-10-01", "2023-12-31"},
                             PresetCase{"2024-02-10", P::kThisQuarter, "2024-01-01", "2024-03-31"},
                             PresetCase{"2024-02-10", P::kLastWeek, "2024-01-29", "2024-02-04"},
                             PresetCase{"2024-02-29", P::kThisMonth, "2024-02-01", "2024-02-29"},
                             PresetCase{"2024-02-29", P::kYesterday, "2024-02-28", "2024-02-28"},
                             PresetCase{"2024-02-29", P::kThisYear, "2024-01-01", "2024-12-31"},
                             PresetCase{"2024-02-29", P::kLastYear, "2023-01-01", "2023-12-31"},
                             PresetCase{"2023-12-31", P::kThisMonth, "2023-12-01", "2023-12-31"},
                             PresetCase{"2023-12-31", P::kThisQuarter, "2023-10-01", "2023-12-31"},
                             PresetCase{"2023-12-31", P::kLastQuarter, "2023-07-01", "2023-09-30"},
                             PresetCase{"2023-12-31", P::kThisYear, "2023-01-01", "2023-12-31"},
                             PresetCase{"2023-12-31", P::kThisWeek, "2023-12-25", "2023-12-31"},
                             PresetCase{"2024-01-01", P::kYesterday, "2023-12-31", "2023-12-31"},
                             PresetCase{"2024-01-01", P::kLastMonth, "2023-12-01", "2023-12-31"},
                             PresetCase{"2024-01-01", P::kLastWeek, "2023-12-25", "2023-12-31"},
                             PresetCase{"2024-01-01", P::kThisWeek, "2024-01-01", "2024-01-07"},
                             PresetCase{"2024-01-01", P::kThisYear, "2024-01-01", "2024-12-31"},
                             PresetCase{"2024-01-01", P::kLastYear, "2023-01-01", "2023-12-31"}));

// The period is fixed to 5 March 2026 and the other conditions keep their defaults, so whatever
// else turns up in a statement comes from the fields the test sets itself.
SearchConditions OneDay() {
  SearchConditions c;
  c.period = PresetPeriod(DatePreset::kToday, Day("2026-03-05"));
  return c;
}

// The whole text is compared, so a changed column, a moved condition or a lost bracket fails here.
// Values never stand in the text; they go by name into two lists, one for texts and one for
// integers.
TEST(SearchQueryTest, BindsEveryValueInTheOrderOfThePanel) {
  SearchConditions c = OneDay();
  // The spaces around the number are dropped before the pattern is made: " 12 " is bound as
  // "%12%".
  c.caller = " 12 ";
  c.dialled = "34";
  c.note = "n";
  c.agent = "a";
  c.session = "s";
  // Outgoing stays unticked, so there is no callType1. The placeholder carries the code it is
  // compared with: 0 for incoming, 2 for missed.
  c.incoming = c.missed = true;
  // Lengths are given in seconds but bound as clock text: 65 becomes "00:01:05" and 36000 becomes
  // "10:00:00". The leading zeros make text order agree with the order of the lengths.
  c.longer_than_seconds = 65;
  c.shorter_than_seconds = 36000;
  c.rings_at_least = 2;
  c.rings_at_most = 5;
  const SearchQuery q = BuildSearchQuery(c, SqlDialect(SqlDialect::Kind::MySql));
  // Caller and dialled number share one bracket because "and" binds tighter than "or" in SQL;
  // without it, a matching caller would bring in calls from outside the period. The two call types
  // are bracketed for the same reason.
  EXPECT_EQ(q.sql,
            "select ID, LineID, Chan, AgentID, AgentName, StartDate, StartTime, DuringTime, "
            "CallerID, DTMF, WaveFilePath, CNote, CallType, Rings, VIFlag, BackUpFlag, SeqID, "
            "VerID, RingSecs, TestScore, MaxScore, TestGrade from CallLogTable where "
            "(StartDate between :rangeFromDate and :rangeToDate and "
            "CONCAT(StartDate,StartTime) between :rangeFrom and :rangeTo)"
            " and (CallerID like :caller escape '!' or DTMF like :dialled escape '!')"
            " and CNote like :note escape '!' and AgentName like :agent escape '!'"
            " and SeqID like :session escape '!'"
            " and (CallType = :callType0 or CallType = :callType2)"
            " and DuringTime >= :longer and DuringTime <= :shorter"
            " and Rings >= :ringsMin and Rings <= :ringsMax order by ID");
  // ElementsAre checks the order as well as the contents, so the list must follow the order in
  // which the placeholders appear in the statement.
  EXPECT_THAT(
      q.texts,
      ElementsAre(Pair("rangeFromDate", "2026-03-05"), Pair("rangeToDate", "2026-03-05"),
                  Pair("rangeFrom", "2026-03-0500:00:00"), Pair("rangeTo", "2026-03-0523:59:59"),
                  Pair("caller", "%12%"), Pair("dialled", "%34%"), Pair("note", "%n%"),
                  Pair("agent", "%a%"), Pair("session", "%s%"), Pair("longer", "00:01:05"),
                  Pair("shorter", "10:00:00")));
  EXPECT_THAT(q.integers, ElementsAre(Pair("callType0", 0), Pair("callType2", 2),
                                      Pair("ringsMin", 2), Pair("ringsMax", 5)));
}

// The mask runs through all eight states of the three boxes. With none or all three ticked, the
// direction excludes nothing and the condition is left out. Mask 5, for example, is incoming and
// missed: two boxes, so the condition is there.
TEST(SearchQueryTest, DirectionOnlyWithOneOrTwoBoxes) {
  for (int mask = 0; mask < 8; ++mask) {
    SearchConditions c = OneDay();
    c.incoming = mask & 1;
    c.outgoing = mask & 2;
    c.missed = mask & 4;
    const int ticked = std::popcount(static_cast<unsigned>(mask));
    const std::string sql = BuildSearchQuery(c, SqlDialect()).sql;
    if (ticked == 1 || ticked == 2) {
      // The blank and equals sign matter: the column list of every statement contains "CallType,"
      // and would match the bare name.
      EXPECT_THAT(sql, HasSubstr("CallType =")) << mask;
    } else {
      EXPECT_THAT(sql, Not(HasSubstr("CallType ="))) << mask;
    }
  }
}

// The escape sign is "!", so it has to be doubled itself: "a!b" becomes "a!!b". Backslash and
// quotes stay as they are, since the pattern is bound as a value. An opening bracket starts a
// character set only in SQL Server's LIKE, so only that dialect escapes it.
TEST(SearchQueryTest, ContainsPatternsMatchLiterally) {
  const SqlDialect sqlite, server(SqlDialect::Kind::SqlServer);
  EXPECT_EQ(sqlite.ContainsPattern("100%_a!b\\'\""), "%100!%!_a!!b\\'\"%");
  EXPECT_EQ(sqlite.ContainsPattern("[1]"), "%[1]%");
  EXPECT_EQ(server.ContainsPattern("[1]"), "%![1]%");
  EXPECT_EQ(sqlite.ContainsPattern(""), "%%");
}

// Sets the three fields that the filter modes compare: channel, line and agent. LineID is the one
// matched in line name mode.
ACallLogInfo Rec(int id, int chan, std::string line, std::string agent) {
  ACallLogInfo r;
  r.ID = id;
  r.Chan = chan;
  r.LineID = std::move(line);
  r.AgentName = std::move(agent);
  return r;
}

// Channel 13 is listed but unchecked, and 33 merely contains the checked "3"; both must fail, so
// neither listing nor a partial match is enough.
TEST(LineFilterTest, MatchesTheCheckedItemsExactly) {
  LineFilter f;
  f.enabled = true;
  f.mode = LineFilterMode::kChannel;
  f.items = {{"3", true}, {"13", false}};
  LineFilterMatcher channels(f);
  EXPECT_TRUE(channels.Passes(Rec(1, 3, "", "")));
  EXPECT_FALSE(channels.Passes(Rec(1, 13, "", "")));
  EXPECT_FALSE(channels.Passes(Rec(1, 33, "", "")));

  // Outer spaces of the record's line are ignored, but case and the number of inner spaces count.
  // A new matcher is built after the filter changes.
  f.mode = LineFilterMode::kLineName;
  f.items = {{"Front desk", true}};
  LineFilterMatcher lines(f);
  EXPECT_TRUE(lines.Passes(Rec(1, 1, " Front desk ", "")));
  EXPECT_FALSE(lines.Passes(Rec(1, 1, "front desk", "")));
  EXPECT_FALSE(lines.Passes(Rec(1, 1, "Front  desk", "")));

  f.mode = LineFilterMode::kAgentName;
  f.items = {{"张三", true}};
  EXPECT_TRUE(LineFilterMatcher(f).Passes(Rec(1, 1, "", "张三")));
  EXPECT_FALSE(LineFilterMatcher(f).Passes(Rec(1, 1, "", "李四")));
}

// A filter is active when its box is ticked and at least one item is checked. An inactive one lets
// every record through, which is why channel 7 passes although it isn't listed; otherwise,
// unchecking the last item would empty the result.
TEST(LineFilterTest, AppliesOnlyWhenTickedWithACheckedItem) {
  LineFilter f;
  f.mode = LineFilterMode::kChannel;
  f.items = {{"1", true}};
  EXPECT_FALSE(f.Active());  // box not ticked
  f.enabled = true;
  EXPECT_TRUE(f.Active());
  f.items = {{"1", false}, {"2", false}};
  EXPECT_FALSE(f.Active());
  EXPECT_TRUE(LineFilterMatcher(f).Passes(Rec(1, 7, "", "")));
  f.items.clear();
  EXPECT_FALSE(f.Active());
}

// Dates and times are zero-padded text with the largest unit first, so comparing them as text also
// puts them in order of time.
ACallLogInfo Dated(int id, std::string date, std::string time, std::string caller = "") {
  ACallLogInfo r;
  r.ID = id;
  r.StartDate = std::move(date);
  r.StartTime = std::move(time);
  r.CallerID = std::move(caller);
  return r;
}

std::vector<int> Ids(const ResultList& list) {
  std::vector<int> ids;
  for (std::size_t i = 0; i < list.size(); ++i)
    ids.push_back(list.at(i).ID);
  return ids;
}

// Toggle flips the stored direction of a column and returns the new one, true for ascending. The
// column number only selects that direction; Sort finds the field by its name. Records 3 and 1
// share a date, so the later time, 17:00, comes first when descending.
TEST(ResultListTest, FirstClickSortsDescendingAndEqualDatesOrderByTime) {
  ResultList list;
  list.Append({Dated(1, "2026-03-01", "09:00:00"), Dated(2, "2026-03-02", "08:00:00"),
               Dated(3, "2026-03-01", "17:00:00")});
  list.Append({Dated(4, "2026-03-02", "08:00:00")});
  ColumnSortDirections directions;
  const int date_column = 5;
  ASSERT_TRUE(list.Sort(call_column::kDate, directions.Toggle(date_column)));
  EXPECT_THAT(Ids(list), ElementsAre(2, 4, 3, 1));  // 2 and 4 equal: query order
  ASSERT_TRUE(list.Sort(call_column::kDate, directions.Toggle(date_column)));
  // Turning the direction round doesn't reverse the list: 2 and 4 are still equal and keep their
  // order, where a plain reversal would give 4 before 2.
  EXPECT_THAT(Ids(list), ElementsAre(1, 3, 2, 4));
  // Reset puts columns back to ascending, so that the next click flips to descending like the very
  // first one.
  directions.Reset();
  EXPECT_TRUE(directions.Ascending(date_column));
  EXPECT_FALSE(directions.Toggle(date_column));
}

// Odd records have caller "a", even ones "B". Descending order puts "B" first, which shows that
// case is ignored: by character code "a" would be the higher. Forty rows are used because an
// unstable sort can keep equal rows in order by luck when the list is short.
TEST(ResultListTest, EqualKeysKeepTheirOrderAndUnknownNamesLeaveIt) {
  ResultList list;
  std::vector<ACallLogInfo> batch;
  for (int id = 1; id <= 40; ++id)
    batch.push_back(Dated(id, "2026-03-01", "09:00:00", id % 2 ? "a" : "B"));
  list.Append(std::move(batch));
  ASSERT_TRUE(list.Sort(call_column::kCallerID, false));
  std::vector<int> expected;
  for (int id = 2; id <= 40; id += 2)
    expected.push_back(id);
  for (int id = 1; id <= 40; id += 2)
    expected.push_back(id);
  EXPECT_EQ(Ids(list), expected);
  // An unknown column name is reported by false and leaves the rows as the last sort put them.
  EXPECT_FALSE(list.Sort("no such column", true));
  EXPECT_EQ(Ids(list), expected);
  list.Clear();
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace kelvane::core::records
