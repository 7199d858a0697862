// Call-record database: latency of one InsertCallLog (p50, p99) and the time
// of a one-day range query over 1,000,000 records, on the embedded SQLite
// file and on a MariaDB server through ODBC. The server is the one that
// tests/coredb/mariadb_server.sh starts; pass its info file in
// KELVANE_MARIADB_INFO (without it only SQLite runs).
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <soci/odbc/soci-odbc.h>
#include <soci/soci.h>
#include <stdlib.h>
#include <unistd.h>

#include "core/db/call_log_db.h"
#include "core/db/call_log_schema.h"
#include "core/db/connection_string.h"
#include "core/db/sqlite_file.h"

namespace {

using kelvane::core::ACallLogInfo;
using kelvane::core::CallLogDb;
using kelvane::core::DbSettings;
using kelvane::core::SqlDialect;

// Fill numbers its rows x from 0 to kRecords - 1 and puts row x on day x / kPerDay, so both
// constants together fix the date span that DayRangeQuery's range must fall into.
constexpr long long kRecords = 1000000;
constexpr long long kPerDay = 5000;  // 200 days

// One database under test. direct is set only for MariaDB; Fill takes a null direct as the sign to
// open the SQLite file itself. SqliteStore never sets dialect, so Fill's SQLite branch relies on
// its default.
struct Store {
  std::filesystem::path home;
  DbSettings settings;
  std::unique_ptr<CallLogDb> db;
  std::unique_ptr<soci::session> direct;
  SqlDialect dialect;
};

// mkdtemp replaces the X's in place, so it needs a writable string, and pattern then holds the
// real folder name. The System subfolder must exist because the SQLite call file lives in it.
std::filesystem::path MakeHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelvane-bench.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  std::filesystem::create_directories(std::filesystem::path(pattern) / "System");
  return pattern;
}

ACallLogInfo Record(long long n) {
  ACallLogInfo r;
  r.LineID = "Line " + std::to_string(n % 32 + 1);
  r.Chan = static_cast<int>(n % 32 + 1);
  r.AgentID = std::string("A").append(std::to_string(n % 100));
  r.AgentName = "张三";
  r.StartDate = "2026-12-17";
  r.StartTime = "10:00:00";
  r.DuringTime = "00:02:10";
  r.CallerID = "075512345678";
  r.WaveFilePath = "20261217/1_20261217_100000_I_" + std::to_string(n) + ".wav";
  r.CNote = "note";
  r.SeqID = "S-261217100000-" + std::to_string(n);
  r.VerID = 5;
  return r;
}

// The static is built on the first call and then shared, so the insert and the range benchmark
// work on the same file. Default settings leave ConnMode untouched, where MariaDbStore sets it to
// 1.
Store* SqliteStore() {
  static std::unique_ptr<Store> store = [] {
    auto s = std::make_unique<Store>();
    s->home = MakeHome();
    s->db = std::make_unique<CallLogDb>(
        s->home, [] { return DbSettings{}; }, kelvane::platform::SecretBox(s->home / "k"), nullptr);
    return s;
  }();
  return store.get();
}

// Built once like SqliteStore. A null result is kept too, and the benchmarks turn it into a skip.
// The lambda names its return type because it returns both nullptr and a unique_ptr.
Store* MariaDbStore() {
  static std::unique_ptr<Store> store = []() -> std::unique_ptr<Store> {
    const char* info = ::getenv("KELVANE_MARIADB_INFO");
    if (!info) return nullptr;
    std::string port, user, password;
    std::ifstream in(info);
    for (std::string line; std::getline(in, line);) {
      // Splits at the first '=' only, so a password such as "a=b" stays whole. Lines without '='
      // are passed over.
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      if (line.substr(0, eq) == "PORT") port = line.substr(eq + 1);
      if (line.substr(0, eq) == "USER") user = line.substr(eq + 1);
      if (line.substr(0, eq) == "PASSWORD") password = line.substr(eq + 1);
    }
    if (port.empty()) return nullptr;
    auto s = std::make_unique<Store>();
    s->home = MakeHome();
    // Names no database, since the one to be used is dropped and created over this connection.
    // User and password are quoted because a ';' inside them would otherwise end the value in an
    // ODBC connection string.
    const std::string server = "DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=" + port +
                               ";UID=" + kelvane::core::BraceQuote(user) +
                               ";PWD=" + kelvane::core::BraceQuote(password);
    {
      soci::session admin(*soci::factory_odbc(), server);
      admin << "drop database if exists kelvane_bench";
      admin << "create database kelvane_bench character set utf8mb4";
    }
    // The temporary stream closes at the end of this statement, so the data source is on disk
    // before ODBCINI points to it. The login is left out here and travels in the settings instead.
    std::ofstream(s->home / "odbc.ini")
        << "[kelvane_bench]\nDriver=MariaDB Unicode\n"
        << "SERVER=127.0.0.1\nPORT=" << port << "\nDATABASE=kelvane_bench\n";
    ::setenv("ODBCINI", (s->home / "odbc.ini").c_str(), 1);
    s->settings.ConnMode = 1;
    s->settings.ODBCDsn = "kelvane_bench";
    s->settings.ODBCUser = user;
    s->settings.ODBCPass = password;
    // A second way into the same database, beside CallLogDb: it creates the tables below and later
    // carries Fill's bulk insert.
    s->direct =
        std::make_unique<soci::session>(*soci::factory_odbc(), server + ";DATABASE=kelvane_bench");
    for (const std::string& ddl :
         kelvane::core::CallLogTableDdl(SqlDialect(SqlDialect::Kind::MySql))) {
      *s->direct << ddl;
    }
    s->dialect = SqlDialect(SqlDialect::Kind::MySql);
    // The callback captures its own copy, so it does not depend on the Store's lifetime.
    const DbSettings settings = s->settings;
    s->db = std::make_unique<CallLogDb>(
        s->home, [settings] { return settings; }, kelvane::platform::SecretBox(s->home / "k"),
        nullptr);
    return s;
  }();
  return store.get();
}

// Times each insert by hand and keeps every sample, because the library's own mean would not give
// percentiles.
void InsertLatency(benchmark::State& state, Store* store) {
  if (!store) {
    state.SkipWithError("no MariaDB server (KELVANE_MARIADB_INFO)");
    return;
  }
  std::vector<double> micros;
  long long n = 0;
  for (auto _ : state) {
    // Made before the clock starts, so building the strings is not counted.
    const ACallLogInfo r = Record(n++);
    const auto start = std::chrono::steady_clock::now();
    if (store->db->InsertCallLog(r) != 0) state.SkipWithError("insert failed");
    const auto end = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
    micros.push_back(seconds * 1e6);
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    // With 2000 samples these are the sorted entries 1000 and 1980. The integer division keeps the
    // index below the size for any non-empty run.
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  }
}

// A million records over 200 days, made by the database itself.
void Fill(Store* store) {
  // db only borrows. For SQLite the session belongs to own, which must live until the insert at
  // the end is done.
  soci::session* db = store->direct.get();
  std::unique_ptr<soci::session> own;
  if (!db) {
    store->db->InsertCallLog(Record(0));  // creates CallLog.dat when missing
    own = kelvane::core::OpenSqliteFile(store->home / "System" / "CallLog.dat");
    db = own.get();
  }
  *db << "delete from CallLogTable";
  // Both selects below must yield their 21 values in exactly this column order.
  const std::string columns =
      "insert into CallLogTable (LineID, Chan, AgentID, AgentName, StartDate, StartTime, "
      "DuringTime, CallerID, DTMF, WaveFilePath, CNote, CallType, Rings, VIFlag, BackUpFlag, "
      "SeqID, VerID, RingSecs, TestScore, MaxScore, TestGrade) ";
  // Both branches make the same rows. For x = 12345, day 12345 / 5000 = 2 gives 2025-01-03, and
  // 2345 * 17 = 39865 s gives 11:04:25. The last row of a day is at 4999 * 17 = 84983 s, 23:36:23,
  // so no time runs past midnight. SQLite divides integers with "/", while MariaDB needs "div" and
  // takes its numbers from a sequence table.
  if (store->dialect.kind() == SqlDialect::Kind::SQLite) {
    *db << columns + "with recursive c(x) as (select 0 union all select x + 1 from c where x < " +
               std::to_string(kRecords - 1) +
               ") select 'Line ' || (x % 32 + 1), x % 32 + 1, 'A' || (x % 100), '张三', "
               "date('2025-01-01', '+' || (x / " +
               std::to_string(kPerDay) + ") || ' days'), strftime('%H:%M:%S', (x % " +
               std::to_string(kPerDay) +
               ") * 17, 'unixepoch'), '00:02:10', '0755' || x, '', 'w/' || x || '.wav', '', "
               "x % 5, 3, 0, 0, 'S-' || x, 5, 12, 0, 0, 0 from c";
  } else {
    *db << columns +
               "select concat('Line ', x % 32 + 1), x % 32 + 1, concat('A', x % 100), "
               "'张三', date_format(date_add('2025-01-01', interval x div " +
               std::to_string(kPerDay) + " day), '%Y-%m-%d'), time_format(sec_to_time((x % " +
               std::to_string(kPerDay) +
               ") * 17), '%H:%i:%s'), '00:02:10', concat('0755', x), '', "
               "concat('w/', x, '.wav'), '', x % 5, 3, 0, 0, concat('S-', x), 5, 12, 0, 0, 0 "
               "from (select seq as x from seq_0_to_" +
               std::to_string(kRecords - 1) + ") s";
  }
}

// Fill clears the table first, so rows left by the insert benchmark do not change the result, and
// it runs before the loop, outside the timing.
void DayRangeQuery(benchmark::State& state, Store* store) {
  if (!store) {
    state.SkipWithError("no MariaDB server (KELVANE_MARIADB_INFO)");
    return;
  }
  Fill(store);
  // Bounds are date and time joined without a separator. This day is 59 days after the first, so
  // it holds x = 295000 to 299999.
  const kelvane::core::StartDateTimeRange range("2025-03-0100:00:00", "2025-03-0123:59:59");
  long long rows = 0;
  for (auto _ : state) {
    // Reset for each query, so the counter reports one query's rows, 5000 with this data, and not
    // a sum.
    rows = 0;
    // Held until the iteration ends, because the rowset still reads from the shared connection
    // while the rows are walked.
    std::lock_guard lock(store->db->CallLogDbLock);
    if (store->db->ConnectCallLogDB() != 0) state.SkipWithError("no connection");
    soci::rowset<soci::row> result =
        (store->db->Connection().prepare << "select * from CallLogTable where " +
                                                store->db->Dialect().StartDateTimeBetween() +
                                                " order by StartDate, StartTime",
         soci::use(range.from_date, "rangeFromDate"), soci::use(range.to_date, "rangeToDate"),
         soci::use(range.from, "rangeFrom"), soci::use(range.to, "rangeTo"));
    // SOCI fetches rows as the loop advances, so reading them through belongs to the measured
    // time.
    for (const soci::row& row : result) {
      benchmark::DoNotOptimize(row.size());
      ++rows;
    }
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_InsertLatency_SQLite(benchmark::State& s) {
  InsertLatency(s, SqliteStore());
}
void BM_InsertLatency_MariaDB(benchmark::State& s) {
  InsertLatency(s, MariaDbStore());
}
void BM_DayRangeQuery_SQLite(benchmark::State& s) {
  DayRangeQuery(s, SqliteStore());
}
void BM_DayRangeQuery_MariaDB(benchmark::State& s) {
  DayRangeQuery(s, MariaDbStore());
}

}  // namespace

// The fixed count gives p99 a steady basis: 20 of the 2000 samples lie at or above it.
BENCHMARK(BM_InsertLatency_SQLite)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertLatency_MariaDB)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
// A fixed count also spares the trial runs that would otherwise find one, each of which would call
// Fill again.
BENCHMARK(BM_DayRangeQuery_SQLite)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayRangeQuery_MariaDB)->Iterations(20)->Unit(benchmark::kMillisecond);
