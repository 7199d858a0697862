// The report's analysis and the simple statistics on the embedded file,
// against the sqlite3 program's own figures over the same records; the
// report's texts, CSV and text layout.
#include "core/records/statistics_report.h"

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <soci/soci.h>

#include "core/records/channel_statistics.h"
#include "core/records/statistics_report_text.h"
#include "statistics_fixture.h"
#include "test_backends.h"

namespace kelvane::core::test {
namespace {

using namespace records;
using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

// The seconds count from midnight, so 0 is 00:00:00 and 86399 is 23:59:59 (23 * 3600 + 59 * 60 +
// 59).
SearchMoment Moment(int y, unsigned m, unsigned d, int seconds) {
  return {std::chrono::year_month_day{year(y), month(m), day(d)}, std::chrono::seconds(seconds)};
}

// The fixture's period, 2024-02-26 00:00:00 to 2024-03-10 23:59:59.
SearchPeriod FixturePeriod() {
  // Both ends belong to the period. kPeriodSql and the day buckets in BucketSql repeat these dates
  // as text, so a change here has to be made there too.
  return {Moment(2024, 2, 26, 0), Moment(2024, 3, 10, 86399)};
}

// The default separator is the one the sqlite3 program puts between columns. An empty line gives
// no fields.
std::vector<std::string> Split(const std::string& line, char sep = '|') {
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (std::getline(in, field, sep))
    fields.push_back(field);
  // getline gives no field after a trailing separator. "1|2|", a row whose last column is empty,
  // would otherwise come out as two fields instead of three.
  if (!line.empty() && line.back() == sep) fields.emplace_back();
  return fields;
}

// Each test gets its own backend and a file freshly filled with the same records. The helpers run
// one calculation through CallLogDb's read connection, and Sqlite asks the sqlite3 program about
// the same file, so the two answers come by separate ways.
class StatisticsFileTest : public ::testing::Test {
 protected:
  // A failed insert is fatal here, which keeps the test body from running on a partly filled file.
  void SetUp() override {
    db_ = backend_->OpenCallLogDb(settings_);
    ASSERT_EQ(db_->InsertCallLogs(StatisticsFixture()), 0);
  }

  // The lock is held over connecting and reading, since both use the shared read connection. The
  // check is an EXPECT because ASSERT cannot be used in a function that returns a value.
  ReportAnalysis Analyse(const ReportParams& params) {
    std::lock_guard lock(db_->CallLogReadLock);
    EXPECT_EQ(db_->ConnectReadDB(), 0);
    return AnalyseReport(db_->ReadConnection(), db_->ReadDialect(), params);
  }

  // `rows` goes both ways: it comes in with the names to count for and goes out with their
  // figures.
  StatCountOutcome Count(const StatQuery& query, std::vector<TStatRes>& rows) {
    std::lock_guard lock(db_->CallLogReadLock);
    EXPECT_EQ(db_->ConnectReadDB(), 0);
    return CountStatistics(db_->ReadConnection(), db_->ReadDialect(), query, rows);
  }

  // The SQL reaches the shell between double quotes, so it must hold no double quote, dollar sign,
  // backquote or backslash. When the program gives no output the result is empty, so callers check
  // the size or use at(0).
  std::vector<std::string> Sqlite(const std::string& sql) {
    return SqliteProgramLines(db_->CallLogDbPath(), sql);
  }

  // The order of these three matters. settings_ is made from backend_, and db_ reads settings_ by
  // reference through OpenCallLogDb, so db_ has to be destroyed first, which declaring it last
  // ensures.
  std::unique_ptr<Backend> backend_ = MakeSqliteBackend();
  DbSettings settings_ = backend_->Settings();
  std::unique_ptr<CallLogDb> db_;
};

// Date and time are joined without a blank, as in the StatQuery bounds below. Both have a fixed
// width, so text order is time order, and `between` includes both ends: 2024-03-10 23:59:59 is in,
// 2024-03-11 00:00:00 is out.
const char* const kPeriodSql =
    "StartDate || StartTime between '2024-02-2600:00:00' and '2024-03-1023:59:59'";

// Agent names are trimmed so that the record stored as " 李四 " counts for 李四.
std::string KeySql(StatKey key) {
  return key == StatKey::kAgent ? "trim(AgentName)" : "Chan";
}

// {"1", "2"} becomes ('1','2'). The names are not escaped, so none may contain a single quote.
std::string InList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& n : names)
    list += (list.empty() ? "'" : ",'") + n + "'";
  return "(" + list + ")";
}

// Pairs a report value with the SQL condition that picks the rows it takes in.
struct ValueSql {
  ReportValue value;
  const char* condition;
};
// The duration takes every row and adds up its seconds; the other values count one for each row.
// kCalls leaves out only CallType 2, so types 3 and 4 fall into its buckets, while the expected
// totals.calls counts types 0 and 1 alone.
const ValueSql kValues[] = {{ReportValue::kDuration, "1"},
                            {ReportValue::kCalls, "CallType <> 2"},
                            {ReportValue::kInbound, "CallType = 0"},
                            {ReportValue::kOutbound, "CallType = 1"},
                            {ReportValue::kMissed, "CallType = 2"}};

// Gives the bucket number of a row as SQL, for comparison with the index into
// ReportObject::buckets.
std::string BucketSql(ReportBuckets kind) {
  switch (kind) {
    case ReportBuckets::kHours:
      return "cast(substr(StartTime, 1, 2) as integer)";
    case ReportBuckets::kWeekdays:
      // strftime's %w numbers Sunday 0 and Monday 1. Sunday is moved to 7, so the week runs from
      // Monday 1 to Sunday 7 and slot 0 stays unused.
      return "(case strftime('%w', StartDate) when '0' then 7 else cast(strftime('%w', "
             "StartDate) as integer) end)";
    case ReportBuckets::kDays:
      // Days count from 0 at the start of the period: 26 February is 0, 29 February is 3 and 10
      // March is 13.
      return "cast(julianday(StartDate) - julianday('2024-02-26') as integer)";
  }
  // Reached only by a value outside the enumerators; the empty text then makes the SQL invalid.
  return {};
}

// Runs each key with each of the five values and three bucket kinds, 30 reports in all, and checks
// every bucket, total and count against SQL written independently of the report.
TEST_F(StatisticsFileTest, ReportFiguresEqualTheSqliteProgramsFigures) {
  // Each list repeats one name. The repeat must neither add an object nor double a figure.
  const std::map<StatKey, std::vector<std::string>> objects = {
      {StatKey::kChannel, {"1", "2", "3", "1", "5"}},
      {StatKey::kAgent, {"张三", "李四", "王五", "张三"}}};
  for (const auto& [key, checked] : objects) {
    const std::vector<std::string> unique = ReportObjectNames(checked);
    ASSERT_EQ(unique.size(), checked.size() - 1);  // the repeated name counts once
    // The report takes VerID 2 and 5 only, so the fixture's VerID 0 record must not show up in any
    // figure.
    const std::string where = std::string(kPeriodSql) + " and VerID in (2, 5) and " + KeySql(key) +
                              " in " + InList(unique);
    // Totals over every CallType.
    const auto totals =
        Sqlite("select sum(" + SqliteSeconds() + "), min(StartDate || ' ' || StartTime), " +
               "max(StartDate || ' ' || StartTime), sum(CallType in (0, 1)), sum(CallType = 0), " +
               "sum(CallType = 1), sum(CallType = 2), sum(" + SqliteSeconds() +
               " = 0 and trim(DuringTime) <> '00:00:00') from CallLogTable where " + where + ";");
    // An aggregate without `group by` gives exactly one line; any other number means that the
    // program or the statement failed.
    ASSERT_EQ(totals.size(), 1u);
    // The fields follow the select list: seconds, earliest, latest, calls, inbound, outbound,
    // missed, malformed. A length is malformed when it yields 0 seconds without being written
    // 00:00:00, as "1:5:x" does.
    const auto t = Split(totals[0]);
    ASSERT_EQ(t.size(), 8u);
    for (const ValueSql& v : kValues) {
      for (ReportBuckets kind :
           {ReportBuckets::kHours, ReportBuckets::kWeekdays, ReportBuckets::kDays}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(key)) + " value " +
                     std::string(ReportValueTitle(v.value)) + " buckets " +
                     std::to_string(static_cast<int>(kind)));
        // The list goes in with its repeated name, so that the analysis has to drop the repeat
        // itself.
        const ReportParams params{key, v.value, kind, FixturePeriod(), checked};
        const ReportAnalysis a = Analyse(params);
        ASSERT_TRUE(a.outcome.complete) << a.outcome.error;
        ASSERT_EQ(a.objects.size(), unique.size());

        const std::string value_sql = v.value == ReportValue::kDuration ? SqliteSeconds() : "1";
        std::map<std::pair<std::string, long long>, long long> expected;
        for (const std::string& line : Sqlite("select " + KeySql(key) + ", " + BucketSql(kind) +
                                              ", sum(" + value_sql + ") from CallLogTable where " +
                                              where + " and " + v.condition + " group by 1, 2;")) {
          const auto f = Split(line);
          // Keyed by object name and bucket number, for example {"1", 7} for channel 1 on Sundays.
          expected[{f[0], std::stoll(f[1])}] = std::stoll(f[2]);
        }
        // Without this, a sqlite3 program that printed nothing would make every expected figure 0.
        ASSERT_FALSE(expected.empty());
        std::array<long long, 24> sums{};
        for (const ReportObject& object : a.objects) {
          // All slots are compared, including those the bucket kind does not use, which have to
          // stay 0.
          for (std::size_t b = 0; b < kReportBucketSlots; ++b) {
            const auto found = expected.find({object.name, static_cast<long long>(b)});
            // `group by` gives no line for a pair without rows, so a missing pair stands for 0.
            const long long want = found == expected.end() ? 0 : found->second;
            EXPECT_EQ(object.buckets[b], want) << object.name << " bucket " << b;
            // `sums` has 24 places, while the day buckets may go beyond that.
            if (b < 24) sums[b] += want;
          }
        }
        // Hours compare slots 0 to 23. The other kinds compare slots 1 to 7, the range of the
        // weekdays.
        for (std::size_t b = kind == ReportBuckets::kHours ? 0 : 1;
             b < (kind == ReportBuckets::kHours ? 24u : 8u); ++b)
          EXPECT_EQ(a.bucket_totals[b], sums[b]) << "bucket " << b;

        const auto found = Sqlite("select count(*) from CallLogTable where " + where + " and " +
                                  v.condition + ";");
        // rows_found depends on the chosen value's condition, unlike the totals that follow.
        EXPECT_EQ(std::to_string(a.rows_found), found.at(0));
        // The totals cover every CallType, so the same `t` holds for all values and bucket kinds
        // of a key.
        EXPECT_EQ(std::to_string(a.totals.duration), t[0]);
        EXPECT_EQ(a.totals.earliest, t[1]);
        EXPECT_EQ(a.totals.latest, t[2]);
        EXPECT_EQ(std::to_string(a.totals.calls), t[3]);
        EXPECT_EQ(std::to_string(a.totals.inbound), t[4]);
        EXPECT_EQ(std::to_string(a.totals.outbound), t[5]);
        EXPECT_EQ(std::to_string(a.totals.missed), t[6]);
        EXPECT_EQ(std::to_string(a.outcome.malformed), t[7]);
        // Four days from 26 to 29 February and ten in March, with both ends counted.
        EXPECT_EQ(a.totals.days, 14);
      }
    }
  }
}

// Uses channel 1, for which the fixture has fixed records on both dates, so the buckets cannot be
// empty whatever the random records hold.
TEST_F(StatisticsFileTest, TheFixturesEdgesLandInTheirBuckets) {
  // The Sundays 3 and 10 March 2024 fall into bucket 7; 29 February is day 3 of the period.
  const ReportParams by_weekday{
      StatKey::kChannel, ReportValue::kCalls, ReportBuckets::kWeekdays, FixturePeriod(), {"1"}};
  const ReportParams by_day{
      StatKey::kChannel, ReportValue::kCalls, ReportBuckets::kDays, FixturePeriod(), {"1"}};
  const auto sunday =
      Sqlite("select count(*) from CallLogTable where Chan = 1 and " + std::string(kPeriodSql) +
             " and VerID in (2, 5) and CallType <> 2 and StartDate in ('2024-03-03', "
             "'2024-03-10');");
  const auto leap =
      Sqlite("select count(*) from CallLogTable where Chan = 1 and " + std::string(kPeriodSql) +
             " and VerID in (2, 5) and CallType <> 2 and StartDate = '2024-02-29';");
  // The fixture's call on 3 March at 23:59:59 guarantees at least one. This keeps the next
  // comparison from passing with 0 on both sides.
  EXPECT_GE(Analyse(by_weekday).objects[0].buckets[7], 1);
  EXPECT_EQ(std::to_string(Analyse(by_weekday).objects[0].buckets[7]), sunday.at(0));
  EXPECT_EQ(std::to_string(Analyse(by_day).objects[0].buckets[3]), leap.at(0));
  // Two analyses in a row give the same numbers.
  EXPECT_EQ(Analyse(by_day).objects[0].buckets, Analyse(by_day).objects[0].buckets);
}

// One filter and the same filter in SQL. The two are kept in step by hand.
struct SimpleCase {
  const char* name;
  StatKey key;
  std::vector<std::string> rows;
  StatFilter filter;
  const char* sql_condition;
};

// Compares CountStatistics with grouped SQL under several filters. Unlike the report, neither side
// restricts VerID here, so the VerID 0 record counts as well.
TEST_F(StatisticsFileTest, SimpleStatisticsEqualTheSqliteProgramsFigures) {
  StatFilter in_or_missed_over_a_minute;
  // Two chosen call types widen the selection: a row passes if it is either inbound or missed,
  // CallType 0 or 2.
  in_or_missed_over_a_minute.inbound = in_or_missed_over_a_minute.missed = true;
  // The limit itself belongs to the selection, as the SQL's >= '00:01:00' shows. The SQL compares
  // text, so the malformed "1:5:x" also passes: it counts as a call with 0 seconds.
  in_or_missed_over_a_minute.longer_than = 60;
  StatFilter caller_or_dialed;
  // The blanks must be ignored, as the SQL looks for 55502 without them. A caller and a dialed
  // number are joined by OR: 55502 finds channel 2, and 88001 finds channels 1 and 4, whose
  // remainder by 3 is 1.
  caller_or_dialed.caller = " 55502 ";
  caller_or_dialed.dialed = "88001";
  StatFilter shorter_agent;
  shorter_agent.shorter_than = 600;
  // Part of a name is enough: this finds 张三.
  shorter_agent.agent = "三";
  const SimpleCase cases[] = {
      {"ByChannel", StatKey::kChannel, {"1", "2", "3", "4", "5"}, {}, "1"},
      {"ByAgentWithARepeatedName", StatKey::kAgent, {"张三", "李四", "王五", "张三"}, {}, "1"},
      {"InboundOrMissedOverAMinute",
       StatKey::kChannel,
       {"1", "2", "3", "4"},
       in_or_missed_over_a_minute,
       "CallType in (0, 2) and DuringTime >= '00:01:00'"},
      {"CallerOrDialed",
       StatKey::kAgent,
       {"李四", "王五"},
       caller_or_dialed,
       "(CallerID like '%55502%' or DTMF like '%88001%')"},
      {"ShorterAndAgent",
       StatKey::kChannel,
       {"1", "2", "3"},
       shorter_agent,
       "DuringTime <= '00:10:00' and AgentName like '%三%'"},
  };
  for (const SimpleCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TStatRes> rows = NamedStatRows(c.rows);
    const StatQuery query{"2024-02-2600:00:00", "2024-03-1023:59:59", c.key, c.filter};
    const StatCountOutcome outcome = Count(query, rows);
    ASSERT_TRUE(outcome.complete) << outcome.error;
    std::map<std::string, std::vector<std::string>> expected;
    for (const std::string& line :
         Sqlite("select " + KeySql(c.key) + ", sum(CallType <> 2), sum(CallType = 0), " +
                "sum(CallType = 1), sum(CallType = 2), sum(case when CallType <> 2 then " +
                SqliteSeconds() + " else 0 end) from CallLogTable where " + kPeriodSql + " and " +
                c.sql_condition + " group by 1;")) {
      const auto f = Split(line);
      // Drops the key, so e[0] to e[4] are calls, inbound, outbound, missed and seconds.
      expected[f[0]] = {f.begin() + 1, f.end()};
    }
    // Counts how often a name has come up, since a repeated name gets its figures only in its
    // first row.
    std::map<std::string, int> seen;
    for (const TStatRes& row : rows) {
      SCOPED_TRACE(row.Name);
      const bool first = seen[row.Name]++ == 0;
      const auto found = expected.find(row.Name);
      // Later rows of a repeated name, and names without matching records, must equal a freshly
      // named row.
      if (!first || found == expected.end()) {
        EXPECT_EQ(row, NamedStatRows(std::vector{row.Name})[0]);  // all zero
        continue;
      }
      const auto& e = found->second;
      EXPECT_EQ(std::to_string(row.Calls), e[0]);
      EXPECT_EQ(std::to_string(row.Inbound), e[1]);
      EXPECT_EQ(std::to_string(row.Outbound), e[2]);
      EXPECT_EQ(std::to_string(row.Missed), e[3]);
      // Only calls that were not missed add seconds, so the average below divides by the same set
      // of rows that Calls counts.
      EXPECT_EQ(std::to_string(row.TotalSeconds), e[4]);
      // Whole-number division, rounding down: 100 seconds over 3 calls give 33. No calls give 0.
      EXPECT_EQ(row.AverageSeconds, row.Calls > 0 ? row.TotalSeconds / row.Calls : 0);
    }
  }
}

// Narrows the period to 1 March, the day of 王五's inbound record with the length "1:5:x". The count
// must still complete, and it must hand back the faulty text as stored.
TEST_F(StatisticsFileTest, AMalformedDurationCountsZeroAndIsReported) {
  std::vector<TStatRes> rows = NamedStatRows(std::vector<std::string>{"王五"});
  StatQuery query{"2024-03-0100:00:00", "2024-03-0123:59:59", StatKey::kAgent, {}};
  query.filter.inbound = true;
  const auto outcome = Count(query, rows);
  ASSERT_TRUE(outcome.complete);
  EXPECT_GE(outcome.malformed, 1u);
  EXPECT_EQ(outcome.first_malformed, kMalformedDuration);
}

// The table is dropped over a separate session. The helpers still expect connecting to succeed, so
// the error has to come from the statement and reach the outcome rather than look like a count of
// zero.
TEST_F(StatisticsFileTest, AFailingDatabaseIsNeverComplete) {
  backend_->Direct()->once << "drop table CallLogTable";
  std::vector<TStatRes> rows = NamedStatRows(std::vector<std::string>{"1"});
  const auto counted = Count({"2024-02-2600:00:00", "2024-03-1023:59:59"}, rows);
  EXPECT_FALSE(counted.complete);
  EXPECT_FALSE(counted.error.empty());
  const auto analysed = Analyse(
      {StatKey::kChannel, ReportValue::kCalls, ReportBuckets::kHours, FixturePeriod(), {"1"}});
  EXPECT_FALSE(analysed.outcome.complete);
  EXPECT_FALSE(analysed.outcome.error.empty());
}

// The stop is requested before the analysis starts, so the result does not depend on timing. The
// lock and the connection are handled here because Analyse passes no stop token.
TEST_F(StatisticsFileTest, ACancelledCountIsNeverComplete) {
  std::stop_source stop;
  stop.request_stop();
  std::lock_guard lock(db_->CallLogReadLock);
  ASSERT_EQ(db_->ConnectReadDB(), 0);
  const auto a = AnalyseReport(
      db_->ReadConnection(), db_->ReadDialect(),
      {StatKey::kChannel, ReportValue::kCalls, ReportBuckets::kHours, FixturePeriod(), {"1"}},
      stop.get_token());
  EXPECT_TRUE(a.outcome.cancelled);
  EXPECT_FALSE(a.outcome.complete);
}

// The server runs the same statements through the database layer: the
// figures equal the file's.
TEST_F(StatisticsFileTest, TheMariaDbServerGivesTheFilesFigures) {
  // Declared before server_settings and server_db, so it is destroyed after them: its destructor
  // drops the database that server_db uses.
  const auto server = MakeMariaDbBackend();
  ASSERT_TRUE(server);
  // Needs a name of its own, since server_db keeps a reference to it.
  const DbSettings server_settings = server->Settings();
  const auto server_db = server->OpenCallLogDb(server_settings);
  ASSERT_EQ(server_db->InsertCallLogs(StatisticsFixture()), 0);
  // Does for the server what Analyse and Count do for the file: locks, connects, then runs. The
  // result is returned by value and so stays usable after the lock is released.
  const auto on_server = [&](auto&& run) {
    std::lock_guard lock(server_db->CallLogReadLock);
    EXPECT_EQ(server_db->ConnectReadDB(), 0);
    return run(server_db->ReadConnection(), server_db->ReadDialect());
  };
  for (const StatKey key : {StatKey::kChannel, StatKey::kAgent}) {
    const std::vector<std::string> objects =
        key == StatKey::kAgent ? std::vector<std::string>{"张三", "李四", "王五"}
                               : std::vector<std::string>{"1", "2", "3", "4", "5"};
    for (const ReportBuckets kind :
         {ReportBuckets::kHours, ReportBuckets::kWeekdays, ReportBuckets::kDays}) {
      const ReportParams params{key, ReportValue::kDuration, kind, FixturePeriod(), objects};
      const ReportAnalysis file = Analyse(params);
      const ReportAnalysis other = on_server([&](soci::session& db, SqlDialect dialect) {
        return AnalyseReport(db, dialect, params);
      });
      ASSERT_TRUE(other.outcome.complete) << other.outcome.error;
      // Comparing by index works because the lists hold no repeats and both analyses get the same
      // one.
      for (std::size_t o = 0; o < objects.size(); ++o)
        EXPECT_EQ(other.objects[o].buckets, file.objects[o].buckets) << objects[o];
      EXPECT_EQ(other.totals.duration, file.totals.duration);
      EXPECT_EQ(other.totals.earliest, file.totals.earliest);
      EXPECT_EQ(other.totals.latest, file.totals.latest);
      EXPECT_EQ(other.outcome.malformed, file.outcome.malformed);
    }
    StatQuery query{"2024-02-2600:00:00", "2024-03-1023:59:59", key, {}};
    // Every CallerID in the fixture starts with 5550, so this runs the caller filter without
    // losing rows; the length limit does the selecting.
    query.filter.caller = "5550";
    query.filter.longer_than = 30;
    std::vector<TStatRes> file_rows = NamedStatRows(objects);
    // Copied before either count runs, so both start from the same empty rows.
    std::vector<TStatRes> server_rows = file_rows;
    ASSERT_TRUE(Count(query, file_rows).complete);
    ASSERT_TRUE(on_server([&](soci::session& db, SqlDialect dialect) {
                  return CountStatistics(db, dialect, query, server_rows);
                }).complete);
    EXPECT_EQ(server_rows, file_rows);
  }
}

// Parts that are 0 are left out, except that 0 itself gives "0 秒". Hours do not turn into days:
// 90061 is 25 * 3600 + 60 + 1.
TEST(FormatDurationTest, JoinsTheNonZeroParts) {
  const std::pair<std::int64_t, const char*> cases[] = {{0, "0 秒"},
                                                        {60, "1 分"},
                                                        {3725, "1 时 2 分 5 秒"},
                                                        {86400, "24 时"},
                                                        {90061, "25 时 1 分 1 秒"}};
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(FormatDuration(seconds), text) << seconds;
}

// Days count calendar dates with both ends included, whatever the time: 1 January to 31 January at
// midnight is 31. Only day buckets have an upper limit: the leap year's 366 days pass and 367 do
// not, while weekdays accept 367. An end before the start, even by one second, is refused, and its
// day count is 1.
TEST(ReportPeriodTest, ChecksAndDays) {
  struct Case {
    SearchPeriod period;
    ReportBuckets buckets;
    ReportPeriodCheck check;
    int days;
  };
  const Case cases[] = {
      {{Moment(2024, 1, 1, 0), Moment(2024, 1, 1, 86399)},
       ReportBuckets::kDays,
       ReportPeriodCheck::kOk,
       1},
      {{Moment(2024, 1, 1, 0), Moment(2024, 1, 31, 0)},
       ReportBuckets::kHours,
       ReportPeriodCheck::kOk,
       31},
      {{Moment(2024, 1, 1, 0), Moment(2024, 12, 31, 0)},
       ReportBuckets::kDays,
       ReportPeriodCheck::kOk,
       366},
      {{Moment(2024, 1, 1, 0), Moment(2025, 1, 1, 0)},
       ReportBuckets::kDays,
       ReportPeriodCheck::kDaysOverAYear,
       367},
      {{Moment(2024, 1, 1, 0), Moment(2025, 1, 1, 0)},
       ReportBuckets::kWeekdays,
       ReportPeriodCheck::kOk,
       367},
      {{Moment(2024, 1, 2, 0), Moment(2024, 1, 1, 0)},
       ReportBuckets::kHours,
       ReportPeriodCheck::kEndBeforeStart,
       1},
      {{Moment(2024, 1, 1, 60), Moment(2024, 1, 1, 59)},
       ReportBuckets::kHours,
       ReportPeriodCheck::kEndBeforeStart,
       1},
  };
  for (const Case& c : cases) {
    const ReportParams params{StatKey::kChannel, ReportValue::kCalls, c.buckets, c.period, {}};
    EXPECT_EQ(CheckReportPeriod(params), c.check) << MomentText(c.period.to);
    EXPECT_EQ(ReportDays(c.period), c.days) << MomentText(c.period.to);
  }
}

// The second "1" makes 251 names. The last one kept is "200", which shows that repeats are dropped
// before the limit is applied; the other way round it would be "199".
TEST(ReportObjectsTest, AtMostTwoHundredEachOnce) {
  std::vector<std::string> names;
  for (int i = 1; i <= 250; ++i)
    names.push_back(std::to_string(i));
  names.insert(names.begin() + 1, "1");
  const auto objects = ReportObjectNames(names);
  ASSERT_EQ(objects.size(), kMaxReportObjects);
  EXPECT_EQ(objects.front(), "1");
  EXPECT_EQ(objects[1], "2");
  EXPECT_EQ(objects.back(), "200");
}

// A small analysis whose texts the golden file holds.
ReportAnalysis GoldenAnalysis() {
  // The figures are set by hand and have to agree with each other: each bucket total is the sum
  // over both objects, and 93846 is 3725 + 90061 + 60. The 7 matches the days from 26 February to
  // 3 March.
  ReportAnalysis a;
  a.objects = {{"1", {}}, {"2", {}}};
  a.objects[0].buckets[1] = 3725;
  a.objects[0].buckets[7] = 60;
  a.objects[1].buckets[3] = 90061;
  a.bucket_totals[1] = 3725;
  a.bucket_totals[3] = 90061;
  a.bucket_totals[7] = 60;
  a.totals = {93846, "2024-02-26 00:00:00", "2024-03-03 23:59:59", 3, 2, 1, 1, 7};
  return a;
}

// Binary mode keeps the CRLF line ends as they are. A file that cannot be opened reads as empty,
// which makes the comparison fail.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The params must fit GoldenAnalysis: the same two channels, weekday buckets and seven days.
TEST(ReportTextTest, CsvEqualsTheGoldenFile) {
  const ReportParams params{StatKey::kChannel,
                            ReportValue::kDuration,
                            ReportBuckets::kWeekdays,
                            {Moment(2024, 2, 26, 0), Moment(2024, 3, 3, 86399)},
                            {"1", "2"}};
  const ReportAnalysis a = GoldenAnalysis();
  // The time is a fixed text, so the output is the same on each run.
  const ReportTexts texts =
      BuildReportTexts(ReportMode::kDynamic, params, a, "2024-03-04 08:00:00");
  std::string csv;
  // The lines come without ends. The golden file has CRLF after every line, the last one included.
  for (const std::string& line : ReportCsvLines(ReportMode::kDynamic, params, a, texts))
    csv += line + "\r\n";
  EXPECT_EQ(csv, ReadFile(std::filesystem::path(KELVANE_SOURCE_DIR) /
                          "tests/coredb/statistics_report_golden.csv"));
}

// The analysis has an object but no calls, so averages must come out as 0 instead of dividing by
// zero. The totals are checked by position; a line added before them shifts these indexes.
TEST(ReportTextTest, AveragesWithoutCallsAreZero) {
  const ReportParams params{StatKey::kAgent,
                            ReportValue::kCalls,
                            ReportBuckets::kHours,
                            {Moment(2024, 2, 26, 0), Moment(2024, 2, 26, 86399)},
                            {"张三"}};
  ReportAnalysis a;
  a.objects = {{"张三", {}}};
  const ReportTexts texts = BuildReportTexts(ReportMode::kStatistic, params, a, "x");
  EXPECT_EQ(texts.title, "统计分析报表 座席");
  EXPECT_EQ(texts.totals[4], "平均录音时长(每个呼叫): 0 秒");
  EXPECT_EQ(texts.totals[5], "平均录音时长(每天): 0 秒");
  EXPECT_EQ(texts.totals[8], "呼叫总数/平均呼叫次数(每天): 0/0");
}

// Each column is padded to its widest cell plus two blanks, and a Chinese character takes two
// places: "名字" is 4 wide, so "a" gets five blanks after it. The empty first cell becomes the
// indent, the last column is not padded, and lines without commas stay as they are.
TEST(ReportTextTest, TextLayoutAlignsTheCsvColumns) {
  const std::vector<std::string> lines = AlignedTextLines({"标题", ",名字,1,22", ",a,333,4", ""});
  const std::vector<std::string> expected = {"标题", "  名字  1    22", "  a     333  4", ""};
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace kelvane::core::test
