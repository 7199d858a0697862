// The web search's condition as bound SQL in every dialect, and what the
// user's rights alone restrict a search to.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/accounts/user_rights.h"
#include "core/db/sql_dialect.h"
#include "core/records/web_search_query.h"

namespace kelvane::core::records {
namespace {

using Kind = SqlDialect::Kind;
using Texts = std::vector<std::pair<std::string, std::string>>;
using Integers = std::vector<std::pair<std::string, int>>;

// The rights of an administrator, which restrict nothing.
RecordRights AdminRights() {
  AMyUserRights admin;
  // Scope 1 admits without a list, while scope 2 in the cases below admits only what is listed.
  // The direction flags keep their defaults, which add no CallType condition either.
  admin.ChannelScope = 1;
  admin.AgentScope = 1;
  return RecordRights::OfWebUser(admin, 1);
}

// `condition` as an administrator's search.
WebRecordCondition ByAdmin(TSearchCondition condition) {
  // Because these rights add no conditions of their own, the SQL expected in the form's tests
  // holds just the :w and :range placeholders and none of the :r ones that rights produce.
  return WebRecordCondition(AdminRights(), std::move(condition));
}

// Every filter of the form on.
TSearchCondition FullCondition() {
  TSearchCondition c;
  c.TimeRangeOn = true;
  // Date and time are joined with no separator, the same shape the SQL builds from StartDate and
  // StartTime, so the two compare as plain text. The first ten characters also serve alone as
  // :rangeFromDate.
  c.RangeStart = "2024-01-0100:00:00";
  c.RangeEnd = "2024-01-3123:59:59";
  // With caller and keys both on, the two become one parenthesised "or", so a record matches on
  // either. The other filters are joined with "and".
  c.CallerOn = true;
  c.CallerText = "12";
  c.KeysOn = true;
  c.KeysText = "34";
  c.AgentNameOn = true;
  // An empty agent name is still a filter: it is compared with "=" and bound as an empty string,
  // not dropped.
  c.AgentNameText = "";
  c.CommentOn = true;
  c.CommentText = "x";
  c.MinRingsOn = true;
  c.MinRings = 1;
  c.MaxRingsOn = true;
  c.MaxRings = 5;
  c.MinLengthOn = true;
  c.MinSeconds = 60;
  c.MaxLengthOn = true;
  c.MaxSeconds = 120;
  // The ticked directions become call types: Inbound gives 0 and Missed gives 2, bound as :wDir0
  // and :wDir1.
  c.Inbound = 1;
  c.Missed = 1;
  // A second, separate restriction on CallType, bound as :wRight0 and :wRight1. It is joined to
  // the ticked directions with "and", so a record has to pass both lists.
  c.DirectionRightsOn = true;
  c.CallTypes = {0, 2};
  c.ChannelFilterOn = true;
  c.Channels = {3};
  c.AgentFilterOn = true;
  c.AgentNames = {"Ann"};
  c.LineFilterOn = true;
  c.LineNames = {"L1", "L2"};
  return c;
}

// The joined date and time is the one part of the condition that differs between dialects, so it
// is passed in. The range is tested twice: on StartDate alone by whole days, then on the joined
// value, which trims the first and last day to the exact times.
std::string FullWhere(std::string_view start_date_time) {
  return "(StartDate between :rangeFromDate and :rangeToDate and " + std::string(start_date_time) +
         " between :rangeFrom and :rangeTo) and (CallerID like :wCaller escape '!' or DTMF like "
         ":wKeys escape '!') and AgentName = :wAgentName and CNote like :wComment escape '!' and "
         "Rings >= :wRingsMin and Rings <= :wRingsMax and DuringTime >= :wLenMin and DuringTime "
         "<= :wLenMax and CallType in (:wDir0, :wDir1) and CallType in (:wRight0, :wRight1) and "
         "Chan in (:wChan0) and AgentName in (:wAgent0) and LineID in (:wLine0, :wLine1)";
}

// The word "select" is left out because SQL Server's first page puts "top 20" between it and the
// columns. The statements are compared as exact text, so order and spacing count here.
constexpr std::string_view kColumns =
    "ID, CallType, Chan, StartDate, StartTime, LineID, AgentID, AgentName, Rings, CallerID, "
    "DTMF, DuringTime, WaveFilePath, SeqID, MaxScore, TestScore, TestGrade";

// The expected texts for one dialect. The bound values are not part of it, since the test demands
// the same ones whatever the dialect.
struct DialectCase {
  Kind kind;
  std::string where;
  std::string first_page;  // page 1 of 20
  std::string third_page;  // page 3 of 20
};

// Everything a page statement shares across dialects: callers add "select" or "select top 20" in
// front and the paging clause behind. "ID desc" is the order that a default WebResultOrder gives.
std::string Select(std::string_view where) {
  return std::string(kColumns) + " from CallLogTable where " + std::string(where) +
         " order by ID desc";
}

class WebSearchDialectTest : public ::testing::TestWithParam<DialectCase> {};

// Builds the bare condition, the count and two pages from the same search and checks that they
// share one where text and one set of bound values.
TEST_P(WebSearchDialectTest, StatementsOfTheFullConditionBindEveryValue) {
  const DialectCase& d = GetParam();
  const SqlDialect dialect(d.kind);
  const auto where = WebConditionWhere(ByAdmin(FullCondition()), dialect);
  // An empty result means that no statement is to be run, so it has to be ruled out before the
  // result is dereferenced; ASSERT stops the test here, where EXPECT would carry on.
  ASSERT_TRUE(where);
  EXPECT_EQ(where->sql, d.where);

  const auto count = WebCountQuery(ByAdmin(FullCondition()), dialect);
  ASSERT_TRUE(count);
  EXPECT_EQ(count->sql, "select count(ID) from CallLogTable where " + d.where);

  const auto first = WebPageQuery(ByAdmin(FullCondition()), WebResultOrder{}, 20, 1, dialect);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->sql, d.first_page);
  // Page 3 of 20 skips (3 - 1) * 20 = 40 rows. Page 1 has nothing to skip and carries no offset
  // clause.
  const auto third = WebPageQuery(ByAdmin(FullCondition()), WebResultOrder{}, 20, 3, dialect);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->sql, d.third_page);

  // These are vectors, so the order of binding is checked as well as the values. Contained texts
  // arrive wrapped in "%", and lengths in seconds arrive as clock text: 60 becomes "00:01:00" and
  // 120 becomes "00:02:00".
  const Texts texts{{"rangeFromDate", "2024-01-01"},
                    {"rangeToDate", "2024-01-31"},
                    {"rangeFrom", "2024-01-0100:00:00"},
                    {"rangeTo", "2024-01-3123:59:59"},
                    {"wCaller", "%12%"},
                    {"wKeys", "%34%"},
                    {"wAgentName", ""},
                    {"wComment", "%x%"},
                    {"wLenMin", "00:01:00"},
                    {"wLenMax", "00:02:00"},
                    {"wAgent0", "Ann"},
                    {"wLine0", "L1"},
                    {"wLine1", "L2"}};
  // Integers are kept in a list apart from the texts, in the order their placeholders appear in
  // the SQL. Page size and offset are missing because they are written into the statement itself.
  const Integers integers{{"wRingsMin", 1}, {"wRingsMax", 5}, {"wDir0", 0}, {"wDir1", 2},
                          {"wRight0", 0},   {"wRight1", 2},   {"wChan0", 3}};
  for (const auto* q : {&*where, &*count, &*first, &*third}) {
    EXPECT_EQ(q->integers, integers);
    EXPECT_EQ(q->texts, texts);
  }
  EXPECT_EQ(where->texts, texts);
}

// Two things vary. Joining is "||" in SQLite, Oracle and PostgreSQL, "+" in SQL Server and CONCAT
// in MySQL, where "||" means a logical or by default. Paging is "limit", "top" or "fetch"; SQL
// Server accepts "offset ... fetch" only after an "order by", which these statements have.
INSTANTIATE_TEST_SUITE_P(
    Dialects, WebSearchDialectTest,
    ::testing::Values(
        DialectCase{
            Kind::SQLite, FullWhere("(StartDate || StartTime)"),
            "select " + Select(FullWhere("(StartDate || StartTime)")) + " limit 20",
            "select " + Select(FullWhere("(StartDate || StartTime)")) + " limit 20 offset 40"},
        DialectCase{
            Kind::MySql, FullWhere("CONCAT(StartDate,StartTime)"),
            "select " + Select(FullWhere("CONCAT(StartDate,StartTime)")) + " limit 20",
            "select " + Select(FullWhere("CONCAT(StartDate,StartTime)")) + " limit 20 offset 40"},
        DialectCase{Kind::SqlServer, FullWhere("(StartDate + StartTime)"),
                    "select top 20 " + Select(FullWhere("(StartDate + StartTime)")),
                    "select " + Select(FullWhere("(StartDate + StartTime)")) +
                        " offset 40 rows fetch next 20 rows only"},
        DialectCase{
            Kind::Oracle, FullWhere("(StartDate || StartTime)"),
            "select " + Select(FullWhere("(StartDate || StartTime)")) + " fetch first 20 rows only",
            "select " + Select(FullWhere("(StartDate || StartTime)")) +
                " offset 40 rows fetch first 20 rows only"},
        DialectCase{
            Kind::PostgreSql, FullWhere("(StartDate || StartTime)"),
            "select " + Select(FullWhere("(StartDate || StartTime)")) + " limit 20",
            "select " + Select(FullWhere("(StartDate || StartTime)")) + " limit 20 offset 40"}));

struct WhereCase {
  // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores and
  // has to be unique within the suite.
  const char* name;
  TSearchCondition condition;
  std::string where;
  Texts texts;
  Integers integers;
};

// Starts from a default condition, in which no filter is on, and applies one change, so a case
// states just what differs. It takes a plain function pointer, so the lambdas passed in cannot
// capture anything.
TSearchCondition With(void (*change)(TSearchCondition&)) {
  TSearchCondition c;
  change(c);
  return c;
}

class WebSearchWhereTest : public ::testing::TestWithParam<WhereCase> {};

TEST_P(WebSearchWhereTest, ConditionBecomesItsWhere) {
  const WhereCase& w = GetParam();
  const auto where = WebConditionWhere(ByAdmin(w.condition), SqlDialect(Kind::SQLite));
  // A result with empty SQL and no result at all are different answers: the first is a search
  // without restrictions, the second a search that needs no statement. The "nothing" case expects
  // the first.
  ASSERT_TRUE(where);
  EXPECT_EQ(where->sql, w.where);
  EXPECT_EQ(where->texts, w.texts);
  EXPECT_EQ(where->integers, w.integers);
}

// An empty caller on its own is matched with "=", so it finds records whose CallerID is empty.
// Four ticked directions leave no condition, while three are listed: Outbound 1, Missed 2, Unknown
// 3.
INSTANTIATE_TEST_SUITE_P(
    Parts, WebSearchWhereTest,
    ::testing::Values(
        WhereCase{"nothing", {}, "", {}, {}},
        WhereCase{"caller_alone_empty",
                  With([](TSearchCondition& c) { c.CallerOn = true; }),
                  "CallerID = :wCaller",
                  {{"wCaller", ""}},
                  {}},
        WhereCase{"keys_alone",
                  With([](TSearchCondition& c) {
                    c.KeysOn = true;
                    c.KeysText = "5";
                  }),
                  "DTMF like :wKeys escape '!'",
                  {{"wKeys", "%5%"}},
                  {}},
        WhereCase{"caller_empty_and_keys_both_contain",
                  With([](TSearchCondition& c) {
                    // Beside the keys filter, the empty caller turns into a contains pattern
                    // instead of "=". Its "%%" matches any CallerID that is not null, so the "or"
                    // lets those records through whatever their DTMF is.
                    c.CallerOn = c.KeysOn = true;
                    c.KeysText = "12";
                  }),
                  "(CallerID like :wCaller escape '!' or DTMF like :wKeys escape '!')",
                  {{"wCaller", "%%"}, {"wKeys", "%12%"}},
                  {}},
        WhereCase{"injection_and_wildcards_are_bound_literally",
                  With([](TSearchCondition& c) {
                    c.CommentOn = true;
                    // In a pattern, "%", "_" and the escape sign "!" each get a "!" in front, so
                    // the ending "%_!" is bound as "!%!_!!" before the closing "%". The quote
                    // needs no treatment because the text never enters the SQL.
                    c.CommentText = "' OR 1=1 --%_!";
                    c.LineFilterOn = true;
                    // List entries are compared whole with "in", not as patterns, so this text is
                    // bound unchanged.
                    c.LineNames = {"' OR 1=1 --"};
                  }),
                  "CNote like :wComment escape '!' and LineID in (:wLine0)",
                  {{"wComment", "%' OR 1=1 --!%!_!!%"}, {"wLine0", "' OR 1=1 --"}},
                  {}},
        WhereCase{
            "all_four_directions_no_condition",
            With([](TSearchCondition& c) { c.Inbound = c.Outbound = c.Missed = c.Unknown = 1; }),
            "",
            {},
            {}},
        WhereCase{"three_directions",
                  With([](TSearchCondition& c) { c.Outbound = c.Missed = c.Unknown = 1; }),
                  "CallType in (:wDir0, :wDir1, :wDir2)",
                  {},
                  {{"wDir0", 1}, {"wDir1", 2}, {"wDir2", 3}}},
        WhereCase{"no_upper_length_without_seconds",
                  With([](TSearchCondition& c) {
                    c.MaxLengthOn = true;
                    // A negative maximum drops the upper limit although its filter is on. A
                    // minimum of 0 is kept and bound as "00:00:00".
                    c.MaxSeconds = -1;
                    c.MinLengthOn = true;
                    c.MinSeconds = 0;
                  }),
                  "DuringTime >= :wLenMin",
                  {{"wLenMin", "00:00:00"}},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A filter that is on with an empty list can match no record, so the condition, the count and the
// page each come back empty. The unary "+" turns the lambdas into function pointers, giving the
// braced list one common type.
TEST(WebSearchQueryTest, FilterOnWithAnEmptyListNeedsNoStatement) {
  for (auto change : {+[](TSearchCondition& c) { c.ChannelFilterOn = true; },
                      +[](TSearchCondition& c) { c.AgentFilterOn = true; },
                      +[](TSearchCondition& c) { c.LineFilterOn = true; }}) {
    const TSearchCondition c = With(change);
    EXPECT_FALSE(WebConditionWhere(ByAdmin(c), SqlDialect()));
    EXPECT_FALSE(WebCountQuery(ByAdmin(c), SqlDialect()));
    EXPECT_FALSE(WebPageQuery(ByAdmin(c), WebResultOrder{}, 20, 1, SqlDialect()));
  }
}

TEST(WebSearchQueryTest, PagesOutsideTheRangeNeedNoStatement) {
  const WebRecordCondition c = ByAdmin({});
  // Pages count from 1, so page 0 is refused, as is a page size of 0.
  EXPECT_FALSE(WebPageQuery(c, WebResultOrder{}, 20, 0, SqlDialect()));
  EXPECT_FALSE(WebPageQuery(c, WebResultOrder{}, 0, 1, SqlDialect()));
  // The offset would be 2147483646 * 20, far beyond a 32-bit integer, so the page is refused.
  EXPECT_FALSE(WebPageQuery(c, WebResultOrder{}, 20, 2147483647, SqlDialect()));
  // A sort column outside the known range gives no statement rather than falling back to the
  // default order.
  EXPECT_FALSE(WebPageQuery(c, WebResultOrder{.Column = 8}, 20, 1, SqlDialect()));
  // Column 5 sorts by CallerID, and equal callers are then ordered newest first by date and time.
  // Page 2 of 20 skips 20 rows, and the empty condition leaves no "where" at all.
  const auto sorted =
      WebPageQuery(c, WebResultOrder{.Column = 5, .Ascending = true}, 20, 2, SqlDialect());
  ASSERT_TRUE(sorted);
  EXPECT_EQ(sorted->sql, "select " + std::string(kColumns) +
                             " from CallLogTable order by CallerID asc, StartDate desc, "
                             "StartTime desc limit 20 offset 20");
}

TEST(WebSearchQueryTest, SqlServerPatternEscapesTheBracket) {
  TSearchCondition c;
  c.CallerOn = true;
  // SQL Server's "like" reads "[" as the start of a character set, so it is escaped too. The "]"
  // and "*" have no special meaning on their own and stay as they are.
  c.CallerText = "[1]*";
  const auto where = WebConditionWhere(ByAdmin(c), SqlDialect(Kind::SqlServer));
  ASSERT_TRUE(where);
  EXPECT_EQ(where->texts, (Texts{{"wCaller", "%![1]*%"}}));
}

struct RightsCase {
  const char* name;
  AMyUserRights rights;
  // With 0 the agent scope and list are ignored; with 1 they are applied. The two listed-agents
  // cases differ in this value alone.
  int agent_rights_mode;
  TSearchCondition expected;
};

AMyUserRights Rights(void (*change)(AMyUserRights&)) {
  AMyUserRights r;
  change(r);
  return r;
}

class RightsConditionTest : public ::testing::TestWithParam<RightsCase> {};

// Checks the condition made from rights before any SQL exists: listed rights switch on the
// matching filter and fill its list, and unrestricted ones leave the default condition.
TEST_P(RightsConditionTest, RightsAloneRestrictTheSearch) {
  const RightsCase& r = GetParam();
  EXPECT_EQ(RightsCondition(r.rights, r.agent_rights_mode), r.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RightsConditionTest,
    ::testing::Values(
        RightsCase{"all", Rights([](AMyUserRights& r) { r.ChannelScope = 1; }), 1, {}},
        RightsCase{"listed_channels", Rights([](AMyUserRights& r) {
                     r.ChannelScope = 2;
                     r.Channels = {3, 5};
                   }),
                   0, With([](TSearchCondition& c) {
                     c.ChannelFilterOn = true;
                     c.Channels = {3, 5};
                   })},
        RightsCase{"listed_agents_only_with_agent_rights",
                   Rights([](AMyUserRights& r) {
                     r.AgentScope = 2;
                     r.Agents = {"Ann"};
                   }),
                   0,
                   {}},
        RightsCase{"listed_agents", Rights([](AMyUserRights& r) {
                     r.AgentScope = 2;
                     r.Agents = {"Ann"};
                   }),
                   1, With([](TSearchCondition& c) {
                     c.AgentFilterOn = true;
                     c.AgentNames = {"Ann"};
                   })},
        RightsCase{"some_directions", Rights([](AMyUserRights& r) {
                     // The single direction flags count only once AllDirections is 0. Inbound and
                     // Missed then become call types 0 and 2.
                     r.AllDirections = 0;
                     r.Inbound = r.Missed = 1;
                   }),
                   0, With([](TSearchCondition& c) {
                     c.DirectionRightsOn = true;
                     c.CallTypes = {0, 2};
                   })},
        RightsCase{"no_direction_is_no_filter",
                   Rights([](AMyUserRights& r) { r.AllDirections = 0; }),
                   0,
                   {}},
        RightsCase{"four_directions_is_no_filter",
                   Rights([](AMyUserRights& r) {
                     // Naming all four directions gives the same result as naming none in the case
                     // above: no direction filter.
                     r.AllDirections = 0;
                     r.Inbound = r.Outbound = r.Missed = r.Unknown = 1;
                   }),
                   0,
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RightsWhereCase {
  const char* name;
  AMyUserRights rights;
  // Placeholders that come from rights start with "r", those of the form with "w", so both can
  // restrict the same column in one statement without sharing a name.
  std::string where;  // of a search with none of the form's filters
  Texts texts;
  Integers integers;
};

class RecordRightsWhereTest : public ::testing::TestWithParam<RightsWhereCase> {};

// Every statement of a search carries the asker's rights, whatever the form
// asked for: a condition with no filter at all still reaches only them.
TEST_P(RecordRightsWhereTest, EveryStatementCarriesTheRights) {
  const RightsWhereCase& r = GetParam();
  // No search condition is passed, so whatever appears in the SQL comes from the rights. Mode 1
  // puts agent rights in force, which the agent cases depend on.
  const WebRecordCondition condition(RecordRights::OfWebUser(r.rights, 1));
  const auto where = WebConditionWhere(condition, SqlDialect(Kind::SQLite));
  ASSERT_TRUE(where);
  EXPECT_EQ(where->sql, r.where);
  EXPECT_EQ(where->texts, r.texts);
  EXPECT_EQ(where->integers, r.integers);
  const auto count = WebCountQuery(condition, SqlDialect(Kind::SQLite));
  ASSERT_TRUE(count);
  EXPECT_EQ(count->sql, "select count(ID) from CallLogTable where " + r.where);
  const auto page = WebPageQuery(condition, WebResultOrder{}, 20, 1, SqlDialect(Kind::SQLite));
  ASSERT_TRUE(page);
  // The search text includes " where " and " order by", so the rights have to be the whole
  // condition of the page and not just a part of it.
  EXPECT_NE(page->sql.find(" where " + r.where + " order by"), std::string::npos) << page->sql;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordRightsWhereTest,
    ::testing::Values(RightsWhereCase{"channel_limited",
                                      Rights([](AMyUserRights& r) {
                                        r.ChannelScope = 2;
                                        r.Channels = {2, 4};
                                      }),
                                      "Chan in (:rChan0, :rChan1)",
                                      {},
                                      {{"rChan0", 2}, {"rChan1", 4}}},
                      RightsWhereCase{"agent_limited",
                                      Rights([](AMyUserRights& r) {
                                        // The channel scope stays unset, yet no channel condition
                                        // appears: listed agents are enough by themselves to reach
                                        // records.
                                        r.AgentScope = 2;
                                        r.Agents = {"Ann"};
                                      }),
                                      "AgentName in (:rAgent0)",
                                      {{"rAgent0", "Ann"}},
                                      {}},
                      RightsWhereCase{"direction_limited",
                                      Rights([](AMyUserRights& r) {
                                        // Without this scope the rights would reach nothing and
                                        // there would be no SQL to compare, since a direction
                                        // alone opens no records.
                                        r.ChannelScope = 1;
                                        r.AllDirections = 0;
                                        r.Inbound = 1;
                                      }),
                                      "CallType in (:rType0)",
                                      {},
                                      {{"rType0", 0}}},
                      RightsWhereCase{
                          "all_three",
                          Rights([](AMyUserRights& r) {
                            // The conditions come out as types, channels, agents, whatever order
                            // the rights are set in. The integers follow that order, with both
                            // rType values ahead of rChan0.
                            r.ChannelScope = 2;
                            r.Channels = {6};
                            r.AgentScope = 2;
                            r.Agents = {"Bob", "Eve"};
                            r.AllDirections = 0;
                            r.Outbound = r.Missed = 1;
                          }),
                          "CallType in (:rType0, :rType1) and Chan in (:rChan0) and AgentName in "
                          "(:rAgent0, :rAgent1)",
                          {{"rAgent0", "Bob"}, {"rAgent1", "Eve"}},
                          {{"rType0", 1}, {"rType1", 2}, {"rChan0", 6}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordRightsSqlTest, RightsThatReachNothingNeedNoStatement) {
  for (auto change : {+[](AMyUserRights&) {},  // neither a channel nor an agent scope
                      +[](AMyUserRights& r) { r.ChannelScope = 2; }}) {  // an empty list
    // Mode 1 is used, so the first case is empty because no agent scope is set and not because
    // agent rights are off.
    const WebRecordCondition condition(RecordRights::OfWebUser(Rights(change), 1));
    EXPECT_FALSE(WebConditionWhere(condition, SqlDialect()));
    EXPECT_FALSE(WebCountQuery(condition, SqlDialect()));
    EXPECT_FALSE(WebPageQuery(condition, WebResultOrder{}, 20, 1, SqlDialect()));
  }
  // Agents count only while agent rights are in force.
  AMyUserRights agents_only;
  agents_only.AgentScope = 2;
  agents_only.Agents = {"Ann"};
  // The same rights reach Ann's records in mode 1 and nothing in mode 0, where the agent scope is
  // ignored and no channel scope is left to fall back on.
  EXPECT_FALSE(RecordRights::OfWebUser(agents_only, 1).SeesNothing());
  EXPECT_TRUE(RecordRights::OfWebUser(agents_only, 0).SeesNothing());
}

}  // namespace
}  // namespace kelvane::core::records
