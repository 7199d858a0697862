// The web search over an embedded CallLog.dat of 1,000,000 records: the
// count and first page of a search over everything and over one month, the
// last page of a 100,000-record result, and 20 users searching over HTTP on
// 127.0.0.1 while the recorder stores a record every 20 ms through
// InsertCallLog (the insert latency's 99th percentile and maximum). The
// file is made once in $KELVANE_BENCH_DIR/web-search (default
// /tmp/kelvane-web-search-bench) and reused.
//
//   web_search_bench [records=1000000] [seconds=10] [users=20]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <soci/soci.h>

#include "call_log_fill.h"
#include "core/accounts/user_rights.h"
#include "core/accounts/users_table.h"
#include "core/db/call_log_db.h"
#include "core/db/sqlite_file.h"
#include "core/records/web_search_condition.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "web/record_queries.h"
#include "web/request_dispatcher.h"
#include "web/session_table.h"
#include "web/web_login.h"
#include "web/web_records.h"
#include "web/web_records_context.h"
#include "web/web_server.h"
#include "web_bench_figures.h"
#include "web_browser.h"

namespace {

namespace fs = std::filesystem;
namespace core = kelvane::core;
namespace web = kelvane::web;
using Clock = std::chrono::steady_clock;
using core::records::TSearchCondition;
using kelvane::bench::Ms;
using kelvane::bench::Percentile;

// Opens a call log kept between runs, or fills a new one, and times searches on it twice: by
// direct calls on the main thread, then as HTTP posts from one thread per user while the main
// thread inserts records. The direct calls and the web objects are given the same web_db_lock. The
// direct searches finish before the server starts, so no request competes with them. The inserted
// rows carry paths under bench/ and are deleted at the end, which brings the row count back to
// `records` and lets the next run reuse the file.
constexpr int kHashIterations = 1000;

fs::path BenchHome() {
  // The "web-search" folder is added in both cases, so the files lie one level below the given
  // directory.
  const char* dir = std::getenv("KELVANE_BENCH_DIR");
  return (dir ? fs::path(dir) : fs::path("/tmp/kelvane-web-search-bench")) / "web-search";
}

long long Rows(const fs::path& file) {
  auto db = core::OpenSqliteFile(file);
  // -1 stands for a file that does not open or a query that throws, for instance because the table
  // is missing. It differs from any real count, so main then fills a new file.
  if (!db) return -1;
  long long n = 0;
  try {
    *db << "select count(*) from CallLogTable", soci::into(n);
  } catch (const std::exception&) {
    return -1;
  }
  return n;
}

// Covers whole days, the last one included. Date and time are joined without a space, so
// "2025-06-01" gives "2025-06-0100:00:00"; the fixed width makes text order the same as time
// order.
TSearchCondition Range(const char* from, const char* to) {
  TSearchCondition c;
  c.TimeRangeOn = true;
  c.RangeStart = std::string(from) + "00:00:00";
  c.RangeEnd = std::string(to) + "23:59:59";
  return c;
}

// The count and then page `page` (0: the last) of `c`, timed.
void TimeSearch(const web::WebRecordsContext& context, const char* what, const TSearchCondition& c,
                int page) {
  web::WebSearchState search;
  search.Condition = c;
  core::AMyUserRights admin;
  admin.ChannelScope = 1;
  const auto rights = web::RecordRightsOf(context, admin);
  const auto t0 = Clock::now();
  // Taken after t0 and held over both the count and the page load.
  std::lock_guard lock(context.web_db_lock);
  const int count = web::CountMatchingCalls(context, core::records::WebRecordCondition(rights, c));
  const auto t1 = Clock::now();
  // Rounds up to pages of 20, the page size passed below: 41 records make 3 pages.
  const int pages = (count + 19) / 20;
  // An empty result has 0 pages, so the last page becomes page 1 rather than 0.
  if (page == 0) page = std::max(pages, 1);
  web::LoadResultRows(context, rights, search, 20, page);
  const auto t2 = Clock::now();
  std::printf("%-44s %8d records  count %8.1f ms  page %6d: %3zu rows %8.1f ms\n", what, count,
              Ms(t1 - t0), page, search.Rows.size(), Ms(t2 - t1));
}

// The session cookies of a logon reply.
std::string Cookies(const httplib::Result& reply) {
  // Stays empty when no reply came; otherwise joins the name=value part of each Set-Cookie header
  // with "; ", ready to send back as one Cookie header.
  std::string line;
  if (!reply) return line;
  for (const auto& [name, value] : reply->headers) {
    if (name != "Set-Cookie") continue;
    line += (line.empty() ? "" : "; ") + value.substr(0, value.find(';'));
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  // A value other than the stored row count makes the run delete the file and fill it again.
  const long long records = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
  const int users = argc > 3 ? std::atoi(argv[3]) : 20;

  const fs::path home = BenchHome();
  // Made before the secrets, state and dispatcher that are given paths in it; folders left by an
  // earlier run are no error.
  fs::create_directories(home / "System");
  kelvane::platform::SecretBox secrets(home / "secret.key");
  const kelvane::platform::Clock& clock = kelvane::platform::system_clock();
  core::CoreState state(home, secrets, clock);
  state.InitGlobals();
  state.password_hash_iterations = kHashIterations;
  core::CallLogDb call_log(home, [&state] { return state.SystemSettings.get()->DBInfo; }, secrets,
                           {});

  const fs::path file = call_log.CallLogDbPath();
  // A run cut short before its final delete leaves extra rows, say 1,000,300 instead of 1,000,000,
  // and the file is made anew here.
  if (Rows(file) != records) {
    fs::remove(file);
    // SQLite keeps its write-ahead log and shared memory beside the database. They must go with
    // it, or a new file would meet the log of the old one. Removing a file that is not there is no
    // error.
    fs::remove(fs::path(file.string() + "-wal"));
    fs::remove(fs::path(file.string() + "-shm"));
    const auto t0 = Clock::now();
    kelvane::bench::FillCallLog(call_log, records, {.call_types = 4, .dated_folders = false});
    std::printf("fixture: %lld records in %.1f s\n", records, Ms(Clock::now() - t0) / 1000);
  }

  core::UsersTable accounts(
      home, [&state] { return state.SystemSettings.get()->DBInfo; }, call_log, kHashIterations);
  // Shared by the login, the record pages and the context of the direct searches, so all of them
  // lock the same mutex.
  std::mutex web_db_lock;
  web::RequestDispatcher dispatcher(state.Texts, home / "System");
  web::WebLogin login(state, accounts, web_db_lock, clock, dispatcher);
  web::WebRecords web_records(state, call_log, web_db_lock, clock, login.Sessions(), dispatcher);
  const web::WebRecordsContext context{state, call_log, web_db_lock, clock, login.Sessions()};

  // The empty braces make a condition with no filter switched on.
  TimeSearch(context, "everything, first page", {}, 1);
  TimeSearch(context, "one month, first page", Range("2025-06-01", "2025-06-30"), 1);
  // Starts from the month's range, so the caller filter narrows the search timed just before.
  TSearchCondition caller = Range("2025-06-01", "2025-06-30");
  caller.CallerOn = true;
  caller.CallerText = "77";
  TimeSearch(context, "one month, caller contains \"77\", first page", caller, 1);
  TSearchCondition channels;
  channels.ChannelFilterOn = true;
  // If the rows are spread evenly, 7 of 64 channels hold 109,375 of 1,000,000 records, which puts
  // the last page at 5,469.
  channels.Channels = {1, 2, 3, 4, 5, 6, 7};
  TimeSearch(context, "7 of 64 channels (~100k), last page", channels, 0);
  // 31 days of January, 28 of February and 14 of March make the 73; page 0 asks for the last page.
  TimeSearch(context, "73 days (~100k), last page", Range("2025-01-01", "2025-03-14"), 0);

  // The users of the HTTP part.
  for (int i = 0; i < users; ++i) {
    core::UserRow row;
    row.UserName = "user" + std::to_string(i);
    // Even users may search everything, odd ones only eight channels, so both kinds of rights are
    // in the load.
    row.SearchRight = i % 2 == 0 ? "all" : "1|2|3|4|5|6|7|8";
    // The home folder is kept between runs, so the accounts may exist already; only the missing
    // ones are saved.
    if (!accounts.FindUserByName(row.UserName)) accounts.SaveUser(row, "pw");
  }
  web::WebServer server(dispatcher);
  std::string reason;
  if (!server.Start("127.0.0.1", 0, reason)) {
    std::fprintf(stderr, "server: %s\n", reason.c_str());
    return 1;
  }

  // Bodies for /search, ready encoded: by direction, by caller within a preset period, by a fixed
  // month, and by channel and length.
  const std::vector<std::string> forms{
      "check_in=1&check_missed=1",
      "checktime_temp=1&time_temp=lastyear&checkcallerid=1&callerid=77",
      "checktime=1&startyear=2026&startmonth=3&startday=1&endyear=2026&endmonth=3&endday=31",
      "checkchannels=1&Channels=3&Channels=9&checksmallerthan=1&lensmallerthan=120",
  };
  std::atomic<bool> stop{false};
  std::atomic<long> searches{0};
  std::atomic<bool> failed{false};
  std::vector<double> search_ms;
  std::mutex search_ms_lock;
  std::vector<std::thread> clients;
  for (int i = 0; i < users; ++i) {
    clients.emplace_back([&, i] {
      httplib::Client client("127.0.0.1", server.Port());
      client.set_keep_alive(true);
      // A slow search is waited for and measured for up to a minute without data before it counts
      // as failed.
      client.set_read_timeout(std::chrono::seconds(60));
      const std::string name = "user" + std::to_string(i);
      // Each thread logs on by itself while the inserts may already be running; this time is not
      // part of the search latencies.
      const auto logon =
          client.Post("/logon", "username=" + web::web_test::FormEncode(name) + "&password=pw",
                      "application/x-www-form-urlencoded");
      const httplib::Headers headers{{"Cookie", Cookies(logon)}};
      std::vector<double> mine;
      // Starting at the user's number spreads the forms: user 0 begins with form 0, user 5 with
      // form 1, and each then goes round all four. The stop flag is read only between requests.
      for (std::size_t n = static_cast<std::size_t>(i); !stop; ++n) {
        const auto t0 = Clock::now();
        const auto reply = client.Post("/search", headers, forms[n % forms.size()],
                                       "application/x-www-form-urlencoded");
        // A failed search only sets the flag; its time and count still go into the totals.
        if (!reply || reply->status != 200) failed = true;
        mine.push_back(Ms(Clock::now() - t0));
        ++searches;
      }
      // Each thread merges its list once, at its end, so the clients do not wait for each other
      // while they measure.
      std::lock_guard lock(search_ms_lock);
      search_ms.insert(search_ms.end(), mine.begin(), mine.end());
    });
  }

  // The recorder: a record every 20 ms.
  std::vector<double> insert_ms;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  int failed_inserts = 0;
  for (int n = 0; Clock::now() < end; ++n) {
    core::ACallLogInfo r;
    // Runs through channels 1 to 64 and starts again.
    r.Chan = n % 64 + 1;
    r.StartDate = "2026-12-31";
    r.StartTime = "23:59:59";
    r.DuringTime = "00:01:00";
    r.CallerID = "13800000000";
    // The "bench/" prefix is what the delete at the end looks for; change both together, or the
    // rows stay and the next run fills the file again.
    r.WaveFilePath = "bench/" + std::to_string(n) + ".wav";
    const auto t0 = Clock::now();
    // A failed insert is counted, and its time is still recorded.
    if (call_log.InsertCallLog(r) != 0) ++failed_inserts;
    const auto took = Clock::now() - t0;
    insert_ms.push_back(Ms(took));
    // Sleeps for what is left of the 20 ms: 17 ms after a 3 ms insert, none after a 35 ms one. The
    // min keeps the difference from going negative, and a late insert is not made up for by faster
    // ones.
    std::this_thread::sleep_for(std::chrono::milliseconds(20) -
                                std::min<Clock::duration>(took, std::chrono::milliseconds(20)));
  }
  // Set only when the inserts are over, so searches run beside every one of them. After the joins
  // search_ms is complete and is read without its lock.
  stop = true;
  for (auto& t : clients)
    t.join();
  server.Stop();

  // The rate divides by the requested seconds, though searches that finish after the deadline are
  // counted too.
  std::printf(
      "HTTP: %d users, %d s: %ld searches (%.1f/s), search p50 %.1f ms p99 %.1f ms max "
      "%.1f ms%s\n",
      users, seconds, searches.load(), searches.load() / double(seconds),
      Percentile(search_ms, 0.5), Percentile(search_ms, 0.99), Percentile(search_ms, 1.0),
      failed ? " (some failed)" : "");
  std::printf("inserts meanwhile: %zu (%d failed), latency p50 %.2f ms p99 %.2f ms max %.2f ms\n",
              insert_ms.size(), failed_inserts, Percentile(insert_ms, 0.5),
              Percentile(insert_ms, 0.99), Percentile(insert_ms, 1.0));

  // The rows stored here are not part of the fixture next time.
  auto db = core::OpenSqliteFile(file);
  *db << "delete from CallLogTable where WaveFilePath like 'bench/%'";
  return 0;
}
