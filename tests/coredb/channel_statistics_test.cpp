// The call totals per channel on the embedded file and on the MariaDB test
// server, and on the embedded file against the sqlite3 program's own sums.
#include "core/records/channel_statistics.h"

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <soci/soci.h>

#include "core/accounts/user_rights.h"
#include "core/db/sqlite_file.h"
#include "test_backends.h"

namespace kelvane::core::test {
namespace {

using records::ChannelStatRows;
using records::CountChannelStatistics;
using records::RecordRights;
using records::TStatRes;

// The rights of an administrator: every record.
RecordRights EveryRecord() {
  AMyUserRights admin;
  admin.ChannelScope = 1;
  return RecordRights::OfWebUser(admin, 1);
}

// Date and time run together without a separator, the same form as StartDate || StartTime in the
// SQL below. With fixed widths, comparing them as text is comparing them in time.
constexpr const char* kFrom = "2026-03-0100:00:00";
constexpr const char* kTo = "2026-03-3123:59:59";

// The default date and time lie inside the period from kFrom to kTo, so a case names them only
// when the period is its subject. The types that matter to the totals are 0 for inbound, 1 for
// outbound and 2 for missed.
ACallLogInfo Call(int chan, int type, std::string during, std::string date = "2026-03-05",
                  std::string time = "10:00:00") {
  ACallLogInfo r;
  r.Chan = chan;
  r.CallType = type;
  r.DuringTime = std::move(during);
  r.StartDate = std::move(date);
  r.StartTime = std::move(time);
  r.LineID = "Line";
  r.WaveFilePath = "x.wav";
  return r;
}

TStatRes Stat(std::string name, int calls, int in, int out, int missed, std::int64_t total,
              std::int64_t average) {
  return {std::move(name), calls, in, out, missed, total, average};
}

// One set of calls and the exact rows it must produce. The channels decide which rows exist and in
// what order, whatever the records contain.
struct Case {
  const char* name;
  std::vector<int> channels;  // the table's rows
  std::vector<ACallLogInfo> records;
  std::vector<TStatRes> expected;
};

// In the second case the lengths 10, 20, 30 and 60 make 120 seconds over 4 calls, average 30; the
// missed call's ten minutes stay out. Three calls of 10, 10 and 11 seconds give 31 / 3 = 10. In
// "00:75:10" only the 75 is dropped, so the call counts 10 seconds, and with two unreadable
// lengths the average is 10 / 3 = 3. Types 3 and 4 add to the calls but to neither direction.
std::vector<Case> Cases() {
  return {
      {"MissedCountsOnlyAsMissed",
       {1},
       {Call(1, 2, "00:05:00"), Call(1, 2, "00:00:07")},
       {Stat("1", 0, 0, 0, 2, 0, 0)}},
      {"OtherTypesCountOnlyAsCallsWithTheirLength",
       {1},
       {Call(1, 0, "00:00:10"), Call(1, 1, "00:00:20"), Call(1, 3, "00:00:30"),
        Call(1, 4, "00:01:00"), Call(1, 2, "00:10:00")},
       {Stat("1", 4, 1, 1, 1, 120, 30)}},
      {"AverageByIntegerDivision",
       {4},
       {Call(4, 0, "00:00:10"), Call(4, 0, "00:00:10"), Call(4, 1, "00:00:11")},
       {Stat("4", 3, 2, 1, 0, 31, 10)}},
      {"OnlyTheRowsChannelsAndInTheirOrder",
       {2, 9},
       {Call(9, 0, "01:00:00"), Call(12, 0, "00:00:05"), Call(2, 1, "00:00:01"),
        Call(0, 1, "00:00:01")},
       {Stat("2", 1, 0, 1, 0, 1, 1), Stat("9", 1, 1, 0, 0, 3600, 3600)}},
      {"PeriodEndsIncludedAndNothingBeyond",
       {1},
       {Call(1, 0, "00:00:01", "2026-03-01", "00:00:00"),
        Call(1, 0, "00:00:02", "2026-03-31", "23:59:59"),
        Call(1, 0, "00:00:04", "2026-02-28", "23:59:59"),
        Call(1, 0, "00:00:08", "2026-04-01", "00:00:00")},
       {Stat("1", 2, 2, 0, 0, 3, 1)}},
      {"ALengthPartOutOfRangeCountsZero",
       {1},
       {Call(1, 0, "00:75:10"), Call(1, 0, "bad"), Call(1, 0, "")},
       {Stat("1", 3, 3, 0, 0, 10, 3)}},
      {"ARowWithoutCallsAveragesZero",
       {5},
       {Call(6, 0, "00:00:10")},
       {Stat("5", 0, 0, 0, 0, 0, 0)}},
  };
}

class ChannelStatisticsTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    backend_ = MakeBackend(GetParam());
    ASSERT_TRUE(backend_);
    settings_ = backend_->Settings();
    db_ = backend_->OpenCallLogDb(settings_);
  }

  // The totals over the connection a web reader uses.
  bool Count(std::vector<TStatRes>& rows, const std::string& from = kFrom,
             const std::string& to = kTo) {
    // Reading has a lock and a connection of its own, apart from the ones for writing. The lock is
    // held through the count because the query runs on that shared connection.
    std::lock_guard lock(db_->CallLogReadLock);
    if (db_->ConnectReadDB() != 0) return false;
    return CountChannelStatistics(db_->ReadConnection(), db_->ReadDialect(), EveryRecord(), from,
                                  to, rows);
  }

  // db_ is declared last and so destroyed first, before the backend whose database it is connected
  // to.
  std::unique_ptr<Backend> backend_;
  DbSettings settings_;
  std::unique_ptr<CallLogDb> db_;
};

TEST_P(ChannelStatisticsTest, CountsWhatTheRulesSay) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Empties the table so that the cases do not add up. Before the first insert there may be no
    // store to open yet, hence the check of the pointer.
    if (auto direct = backend_->Direct()) *direct << "delete from CallLogTable";
    ASSERT_EQ(db_->InsertCallLogs(c.records), 0);
    // Fresh rows for each case, with their totals at zero.
    std::vector<TStatRes> rows = ChannelStatRows(c.channels);
    EXPECT_TRUE(Count(rows));
    EXPECT_EQ(rows, c.expected);
  }
}

TEST_P(ChannelStatisticsTest, AFailingDatabaseIsReportedAsAFailure) {
  ASSERT_EQ(db_->InsertCallLog(Call(1, 0, "00:00:10")), 0);
  std::vector<TStatRes> rows = ChannelStatRows(std::array{1});
  // Counting works first, so the failure after the drop can only come from the missing table.
  ASSERT_TRUE(Count(rows));
  backend_->Direct()->once << "drop table CallLogTable";
  rows = ChannelStatRows(std::array{1});
  EXPECT_FALSE(Count(rows));
  // The rows stay at zero after a failure, so the return value is the only thing that tells it
  // from a period without calls.
  EXPECT_EQ(rows, (std::vector{Stat("1", 0, 0, 0, 0, 0, 0)}));
}

INSTANTIATE_TEST_SUITE_P(Backends, ChannelStatisticsTest, ::testing::Values("SQLite", "MariaDB"),
                         [](const auto& info) { return info.param; });

// The sums of the sqlite3 program itself over the file, per channel:
// calls, inbound, outbound, missed, total seconds.
std::map<std::string, std::array<long long, 5>> SqliteProgramSums(
    const std::filesystem::path& file) {
  // A comparison is 0 or 1 in SQLite, so summing it counts the matching rows. The length is cut at
  // fixed positions: "01:02:03" gives 1 * 3600 + 2 * 60 + 3 = 3723. That holds only for
  // well-formed lengths, which is why the test below generates no others.
  const std::string sql =
      "select Chan, sum(CallType <> 2), sum(CallType = 0), sum(CallType = 1), "
      "sum(CallType = 2), sum(case when CallType <> 2 then substr(DuringTime, 1, 2) * 3600 + "
      "substr(DuringTime, 4, 2) * 60 + substr(DuringTime, 7, 2) else 0 end) "
      "from CallLogTable where StartDate || StartTime between '" +
      std::string(kFrom) + "' and '" + std::string(kTo) + "' group by Chan;";
  // The shell runs this line: the SQL contains single quotes and therefore stands in double ones.
  // Opening read-only keeps the program from changing the file under test.
  const std::string command = "sqlite3 -readonly '" + file.string() + "' \"" + sql + "\"";
  std::map<std::string, std::array<long long, 5>> sums;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return sums;
  char line[512];
  // The program prints one line per channel with the fields separated by '|'. If it cannot be run
  // there are no lines, and the empty map then fails the caller's check on its size.
  while (std::fgets(line, sizeof line, out)) {
    std::istringstream fields(line);
    std::string chan;
    std::getline(fields, chan, '|');
    std::array<long long, 5> values{};
    for (long long& v : values) {
      std::string field;
      std::getline(fields, field, '|');
      v = std::stoll(field);
    }
    sums[chan] = values;
  }
  pclose(out);
  return sums;
}

TEST(ChannelStatisticsFileTest, FiguresEqualTheSqliteProgramsSums) {
  const auto backend = MakeSqliteBackend();
  const DbSettings settings = backend->Settings();
  const auto db = backend->OpenCallLogDb(settings);
  // A fixed seed gives the same records on every run, so a failure can be repeated. The remainder
  // is used because the standard fixes the numbers mt19937 produces, but not those of its
  // distributions.
  std::mt19937 rng(7);
  std::vector<ACallLogInfo> records;
  const auto below = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
  for (int i = 0; i < 600; ++i) {
    const unsigned hours = below(3), minutes = below(60), seconds = below(60);
    char during[16];
    std::snprintf(during, sizeof during, "%02u:%02u:%02u", hours, minutes, seconds);
    // Months 2 to 4, so that records fall before, inside and after the March period. Days stop at
    // 28, which exists in every month.
    const unsigned month = 2 + below(3), day = 1 + below(28);
    char date[16];
    std::snprintf(date, sizeof date, "2026-%02u-%02u", month, day);
    const int chan = 1 + static_cast<int>(below(14));
    records.push_back(Call(chan, static_cast<int>(below(5)), during, date));
  }
  ASSERT_EQ(db->InsertCallLogs(records), 0);

  std::vector<int> channels;
  for (int n = 1; n <= 12; ++n)
    channels.push_back(n);
  // Built for channels 1 to 12 while the records use 1 to 14, so the totals must leave out calls
  // that have no row.
  std::vector<TStatRes> rows = ChannelStatRows(channels);
  {
    std::lock_guard lock(db->CallLogReadLock);
    ASSERT_EQ(db->ConnectReadDB(), 0);
    ASSERT_TRUE(CountChannelStatistics(db->ReadConnection(), db->ReadDialect(), EveryRecord(),
                                       kFrom, kTo, rows));
  }
  const auto sums = SqliteProgramSums(db->CallLogDbPath());
  ASSERT_GE(sums.size(), 12u);  // channels 13 and 14 have records too, but no row
  for (const TStatRes& row : rows) {
    SCOPED_TRACE(row.Name);
    ASSERT_TRUE(sums.contains(row.Name));
    const auto& s = sums.at(row.Name);
    EXPECT_GT(s[0], 0);
    EXPECT_EQ(row.Calls, s[0]);
    EXPECT_EQ(row.Inbound, s[1]);
    EXPECT_EQ(row.Outbound, s[2]);
    EXPECT_EQ(row.Missed, s[3]);
    EXPECT_EQ(row.TotalSeconds, s[4]);
    // The program supplies no average, so it is derived from its sums with the same integer
    // division the totals use.
    EXPECT_EQ(row.AverageSeconds, s[4] / s[0]);
  }
}

}  // namespace
}  // namespace kelvane::core::test
