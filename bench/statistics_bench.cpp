// Statistics: time and peak memory of the report's analysis by hour, by
// weekday and by day, and of the simple statistics, for 100 channels over
// one year of an embedded CallLog.dat. The files are made once in
// $KELVANE_BENCH_DIR (default /tmp/kelvane-statistics-bench) and reused.
// Arguments: the record counts to run (default 10000000).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <soci/soci.h>
#include <sys/resource.h>

#include "core/db/call_log_db.h"
#include "core/db/call_log_schema.h"
#include "core/db/sqlite_file.h"
#include "core/records/channel_statistics.h"
#include "core/records/statistics_report.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using kelvane::core::CallLogDb;
using kelvane::core::DbSettings;
namespace records = kelvane::core::records;

constexpr int kDays = 366;  // 2024-01-01 .. 2024-12-31
constexpr int kChannels = 100;

fs::path BenchDir() {
  const char* dir = std::getenv("KELVANE_BENCH_DIR");
  return dir ? fs::path(dir) : fs::path("/tmp/kelvane-statistics-bench");
}

// `records` calls spread evenly over 2024 on 100 channels, made by SQLite
// itself with the program's schema; the indexes are built after the rows.
void Fill(CallLogDb& db, const fs::path& file, long long records) {
  // This row exists only to make the store create its file and tables through its normal insert
  // path; it is deleted again before the bulk insert.
  kelvane::core::ACallLogInfo first;
  first.StartDate = "2024-01-01";
  first.StartTime = "00:00:00";
  if (db.InsertCallLog(first) != 0) std::abort();  // creates the file
  // The store lets go of the file before a second session opens it for the bulk changes.
  db.Close();
  auto s = kelvane::core::OpenSqliteFile(file);
  *s << "delete from CallLogTable";
  // With the indexes gone, the bulk insert does not have to update them row by row; the loop
  // further down creates them again in one go.
  for (const char* index :
       {"CallLogStart", "CallLogStartJoined", "CallLogSeqID", "CallLogWavePath"})
    *s << std::string("drop index if exists ") + index;
  const std::string n = std::to_string(records);
  // Multiplying before dividing keeps the integer result exact. With 10,000,000 records, x =
  // 5,000,000 gives day 183, which is 2024-07-02, and the last x gives day 365, which is
  // 2024-12-31. The parentheses matter because SQLite binds || tighter than * and /.
  const std::string day = "(x * " + std::to_string(kDays) + " / " + n + ")";
  // The same position in the year, in seconds and cut to the time of day, so date and time advance
  // together. With 10,000,000 records, x = 5,000,001 falls on day 183 at 00:00:03.
  const std::string second = "(x * 86400 * " + std::to_string(kDays) + " / " + n + " % 86400)";
  // Channels run from 1 to 100 in turn, the same numbers that main lists as the keys to report on.
  const std::string chan = "(x % " + std::to_string(kChannels) + " + 1)";
  *s << "pragma synchronous=off";
  *s << "insert into CallLogTable (LineID, Chan, AgentID, AgentName, StartDate, StartTime, "
        "DuringTime, CallerID, DTMF, WaveFilePath, CNote, CallType, Rings, VIFlag, BackUpFlag, "
        "SeqID, VerID, RingSecs, TestScore, MaxScore, TestGrade) "
        "with recursive c(x) as (select 0 union all select x + 1 from c where x < " +
            std::to_string(records - 1) + ") select 'Line ' || " + chan + ", " + chan +
            ", 'A' || (x % 40), 'Agent ' || (x % 40), date('2024-01-01', '+' || " + day +
            " || ' days'), time(" + second +
            ", 'unixepoch'), time(x * 37 % 900, 'unixepoch'), '13' || (x % 100000), '', "
            "'rec/' || x || '.wav', '', x % 5, x % 6, 0, 0, 'S-' || x, "
            "case when x % 7 = 0 then 2 else 5 end, x % 30, 0, 0, 0 from c";
  for (const std::string& ddl : kelvane::core::CallLogTableDdl(
           kelvane::core::SqlDialect(kelvane::core::SqlDialect::Kind::SQLite))) {
    // The table already exists, so only the statements that begin with "create index" are run;
    // rfind with position 0 is a test for that prefix.
    if (ddl.rfind("create index", 0) == 0) *s << ddl;
  }
  *s << "analyze";
}

// The peak belongs to the whole process and never falls. When a file is made in the same run, the
// reports that follow show at least the peak reached while filling it.
long PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

// The period ends at 23:59:59 on the last day, so it covers every row that Fill spreads over the
// year.
records::SearchPeriod Year() {
  return {{year(2024) / January / 1, seconds(0)}, {year(2024) / December / 31, seconds(86399)}};
}

// The callback returns the number of rows it read, which is printed beside its time so that runs
// over the same file can be checked against each other.
void Time(const char* name, const std::function<std::size_t()>& run) {
  const auto start = steady_clock::now();
  const std::size_t rows = run();
  std::printf("%-22s %12zu %10.1f %8ld\n", name, rows,
              duration<double>(steady_clock::now() - start).count(), PeakRssMb());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long long> sizes;
  for (int i = 1; i < argc; ++i)
    sizes.push_back(std::atoll(argv[i]));
  if (sizes.empty()) sizes = {10000000};
  const fs::path root = BenchDir();
  fs::create_directories(root);

  std::vector<std::string> channels;
  for (int c = 1; c <= kChannels; ++c)
    channels.push_back(std::to_string(c));

  for (long long n : sizes) {
    const fs::path home = root / std::to_string(n);
    fs::create_directories(home / "System");
    const fs::path file = home / "System" / "CallLog.dat";
    auto db = std::make_unique<CallLogDb>(
        home, [] { return DbSettings{}; }, kelvane::platform::SecretBox(home / "secret.key"),
        nullptr);
    // The test is for existence only: after a change to Fill, the old file must be deleted before
    // new data is made.
    if (!fs::exists(file)) {
      const auto start = steady_clock::now();
      Fill(*db, file, n);
      std::printf("# made %s (%lld records) in %.0f s, peak %ld MB\n", file.c_str(), n,
                  duration<double>(steady_clock::now() - start).count(), PeakRssMb());
    }
    std::printf("%-22s %12s %10s %8s\n", "run", "rows read", "seconds", "peak MB");
    // The lock is held for all four runs on the read connection. It is declared after db and so is
    // released before db, which owns the mutex, is destroyed.
    std::lock_guard lock(db->CallLogReadLock);
    // The read connection must be open before ReadConnection is used below.
    if (db->ConnectReadDB() != 0) return 1;
    for (const auto& [name, buckets] :
         {std::pair{"report by hour", records::ReportBuckets::kHours},
          std::pair{"report by weekday", records::ReportBuckets::kWeekdays},
          std::pair{"report by day", records::ReportBuckets::kDays}}) {
      // The init-capture gives the lambda its own copy of the structured binding.
      Time(name, [&, buckets = buckets] {
        const records::ReportParams params{
            records::StatKey::kChannel, records::ReportValue::kDuration, buckets, Year(), channels};
        const auto a = records::AnalyseReport(db->ReadConnection(), db->ReadDialect(), params);
        // An incomplete analysis would give a time for only part of the rows, so it stops the
        // program.
        if (!a.outcome.complete) std::abort();
        return a.outcome.rows_read;
      });
    }
    Time("simple statistics", [&] {
      std::vector<records::TStatRes> rows = records::NamedStatRows(channels);
      // Date and time are joined without a space. Each part has a fixed width, so comparing them
      // as text still follows time order, and the bounds cover the same year as the reports.
      const records::StatQuery query{
          "2024-01-0100:00:00", "2024-12-3123:59:59", records::StatKey::kChannel, {}};
      const auto outcome =
          records::CountStatistics(db->ReadConnection(), db->ReadDialect(), query, rows);
      if (!outcome.complete) std::abort();
      return outcome.rows_read;
    });
  }
  return 0;
}
