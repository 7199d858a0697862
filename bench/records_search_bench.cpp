// Record search: time and memory of a search over 100,000, 1,000,000 and
// 10,000,000 records of an embedded CallLog.dat (two years of calls), for one
// day, one month and everything, with and without a phone book of 300
// contacts; and the time until the first batch of a 1,000,000-row result
// arrives. The files are made once in $KELVANE_BENCH_DIR (default
// /tmp/kelvane-records-bench) and reused. Arguments: the record counts to
// run (default 100000 1000000 10000000).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <sys/resource.h>

#include "call_log_fill.h"
#include "core/db/call_log_db.h"
#include "core/db/phone_book.h"
#include "core/db/sqlite_file.h"
#include "core/records/record_search.h"
#include "core/records/result_list.h"
#include "core/records/search_query.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using kelvane::core::CallLogDb;
using kelvane::core::DbSettings;
using kelvane::core::PhoneBookMatcher;
using kelvane::core::records::ResultList;
using kelvane::core::records::SearchConditions;
using kelvane::core::records::SearchMoment;
using kelvane::core::records::SearchOutcome;

fs::path BenchDir() {
  const char* dir = std::getenv("KELVANE_BENCH_DIR");
  return dir ? fs::path(dir) : fs::path("/tmp/kelvane-records-bench");
}

// The settings function returns default DbSettings, and the store's key file lies in the same
// folder as its data, so each record count has a store of its own.
std::unique_ptr<CallLogDb> OpenStore(const fs::path& home) {
  return std::make_unique<CallLogDb>(
      home, [] { return DbSettings{}; }, kelvane::platform::SecretBox(home / "secret.key"),
      nullptr);
}

// 300 contacts; about one caller in 300 has a number of the book.
fs::path MakePhoneBook(const fs::path& dir) {
  const fs::path file = dir / "PhoneBook.dat";
  // An existing book is used as it stands, so a change to the contacts below takes effect only
  // once the old file is deleted.
  if (fs::exists(file)) return file;
  soci::session db(*soci::factory_sqlite3(), "db=\"" + file.string() + "\"");
  db << "create table PhoneBookTable (UUID integer primary key autoincrement, PersonName text, "
        "PhoneNum1 text, PhoneNum2 text, Comment text)";
  // One transaction spans all the inserts; without it SQLite would commit each row separately.
  // Leaving the function before the commit rolls the rows back.
  soci::transaction t(db);
  for (int i = 0; i < 300; ++i) {
    std::string name = "Contact " + std::to_string(i);
    char mobile[16], desk[16];
    // Contact 1 gets mobile 13000003331 and desk number 000977. The largest products, 995969 and
    // 292123, stay below both moduli, so no two contacts share a mobile or a desk number.
    std::snprintf(mobile, sizeof mobile, "13%09d", i * 3331 % 1000000000);
    std::snprintf(desk, sizeof desk, "%06d", i * 977 % 1000000);
    // soci binds these strings by reference, so they must be named variables that live until the
    // insert has run.
    std::string num1 = mobile, num2 = desk;
    db << "insert into PhoneBookTable (PersonName, PhoneNum1, PhoneNum2) values (:a, :b, :c)",
        soci::use(name), soci::use(num1), soci::use(num2);
  }
  t.commit();
  return file;
}

// Linux gives ru_maxrss in kilobytes. It is the high-water mark of the whole process and never
// falls, so a later table line also carries the peak of the earlier searches.
long PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

// The time is given as seconds after midnight: 0 is the start of the day and 86399 is 23:59:59.
SearchMoment At(int y, unsigned m, unsigned d, int seconds) {
  return {year(y) / month(m) / day(d), std::chrono::seconds(seconds)};
}

// Figures of one search. first_batch_ms stays 0 when nothing is found, and bytes_per_record stays
// 0 when the rows are not kept.
struct Run {
  double ms = 0;
  double first_batch_ms = 0;
  std::size_t rows = 0;
  double bytes_per_record = 0;
};

// One search into a result list (`keep`), or counted and dropped.
Run Search(CallLogDb& db, const SearchConditions& c, const PhoneBookMatcher* book, bool keep) {
  Run run;
  ResultList list;
  // mallinfo2 has size_t fields, where the older mallinfo has int fields that wrap above 2 GB.
  const auto heap = [] {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;  // arena and mmapped blocks in use
  };
  const std::size_t heap_before = heap();
  const auto start = steady_clock::now();
  const SearchOutcome outcome = kelvane::core::records::RunRecordSearch(
      db, c, book, [&](std::vector<kelvane::core::ACallLogInfo>&& batch) {
        // This test must come before the count is raised, since a zero count is what marks the
        // first batch.
        if (run.rows == 0)
          run.first_batch_ms = duration<double, std::milli>(steady_clock::now() - start).count();
        // The size is read before the move below, which may leave the batch empty.
        run.rows += batch.size();
        if (keep) list.Append(std::move(batch));
      });
  run.ms = duration<double, std::milli>(steady_clock::now() - start).count();
  // A failed search ends the program, so no table line shows the time of a partial result.
  if (outcome.status != SearchOutcome::Status::kDone) {
    std::fprintf(stderr, "search failed: %s\n", outcome.error.c_str());
    std::exit(1);
  }
  // The list is still alive here, so the growth of the heap since the start is mostly the kept
  // rows. The row test avoids a division by zero.
  if (keep && run.rows > 0)
    run.bytes_per_record =
        static_cast<double>(heap() - heap_before) / static_cast<double>(run.rows);
  return run;
}

// Runs the search's own SQL behind "explain query plan" on a separate session. SQLite returns the
// readable step in the fourth column, hence index 3.
void PrintPlan(const fs::path& file, const SearchConditions& c) {
  auto s = kelvane::core::OpenSqliteFile(file);
  const auto q = kelvane::core::records::BuildSearchQuery(c, kelvane::core::SqlDialect());
  soci::rowset<soci::row> rows = s->prepare << "explain query plan " + q.sql;
  for (const soci::row& r : rows)
    std::printf("  plan: %s\n", r.get<std::string>(3).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long long> sizes;
  for (int i = 1; i < argc; ++i)
    sizes.push_back(std::atoll(argv[i]));
  if (sizes.empty()) sizes = {100000, 1000000, 10000000};
  const fs::path root = BenchDir();
  fs::create_directories(root);
  kelvane::core::PhoneBookCache phone_book(MakePhoneBook(root));
  const PhoneBookMatcher book = phone_book.Matcher();

  std::printf("%-10s %-10s %-5s %10s %12s %10s %14s %10s\n", "records", "period", "book", "rows",
              "search ms", "first ms", "bytes/record", "peak MB");
  for (long long n : sizes) {
    // Each count has its own folder, such as 100000/System/CallLog.dat, so files of different
    // sizes are kept side by side for later runs.
    const fs::path home = root / std::to_string(n);
    fs::create_directories(home / "System");
    const fs::path file = home / "System" / "CallLog.dat";
    auto db = OpenStore(home);
    if (!fs::exists(file)) {
      const auto start = steady_clock::now();
      kelvane::bench::FillCallLog(*db, n);
      std::printf("# made %s in %.0f s\n", file.c_str(),
                  duration<double>(steady_clock::now() - start).count());
    }
    struct Period {
      const char* name;
      SearchConditions c;
    };
    std::vector<Period> periods(3);
    periods[0] = {"day", {}};
    // Both ends fall on the same date, from 00:00:00 to 23:59:59.
    periods[0].c.period = {At(2026, 3, 5, 0), At(2026, 3, 5, 86399)};
    periods[1] = {"month", {}};
    periods[1].c.period = {At(2026, 3, 1, 0), At(2026, 3, 31, 86399)};
    periods[2] = {"all", {}};
    periods[2].c.period = {At(2025, 1, 1, 0), At(2026, 12, 31, 86399)};
    if (n == sizes.front()) {
      std::printf("# query plan of one day:\n");
      PrintPlan(file, periods[0].c);
    }
    // The factor 0.05 below is a rough upper share for a day or a month: 31 of 730 days is about
    // 4.2 percent. With 10,000,000 records, "month" counts as 500,000 and is kept, while "all"
    // exceeds the limit of 2,000,000 and is not.
    for (const Period& p : periods) {
      // Ten million found records do not fit beside the other work on the
      // machine: that search hands its batches on and keeps none.
      const bool keep = static_cast<double>(n) * (p.name == std::string("all") ? 1 : 0.05) <= 2e6;
      // The cast gives both list elements one type; a bare nullptr beside &book would not let the
      // loop deduce it. A null pointer means a search without the phone book.
      for (const PhoneBookMatcher* b : {static_cast<const PhoneBookMatcher*>(nullptr), &book}) {
        Search(*db, p.c, b, false);  // warm the page cache
        const Run run = Search(*db, p.c, b, keep);
        char bytes[32] = "-";
        // When the rows are not kept, the column shows the dash set above rather than a misleading
        // 0.
        if (keep) std::snprintf(bytes, sizeof bytes, "%.0f", run.bytes_per_record);
        std::printf("%-10lld %-10s %-5s %10zu %12.1f %10.1f %14s %10ld\n", n, p.name,
                    b ? "yes" : "no", run.rows, run.ms, run.first_batch_ms, bytes, PeakRssMb());
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
