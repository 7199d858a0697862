// Backup, export of all records and of all recordings, and import, over
// 100,000 records (or the count given as the argument) with a recording
// file for each, while a writer thread stores a new call record every 10 ms
// as the recorder does at the end of each call. Prints each step's seconds
// and, for the writer, the records stored meanwhile, the slowest insert and
// any record lost. The files are made in a temporary folder and removed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <soci/soci.h>

#include "call_log_fill.h"
#include "core/backup/all_records_export.h"
#include "core/backup/record_backup.h"
#include "core/backup/record_import.h"
#include "core/db/call_log_db.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/secrets.h"

namespace {

namespace fs = std::filesystem;
using namespace kelvane::core;
using Clock = std::chrono::steady_clock;

// Stores a call record every 10 ms until stopped; counts them and times
// each insert.
class Writer {
 public:
  explicit Writer(CallLogDb& db) : db_(db), thread_([this] { Run(); }) {}
  ~Writer() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  long long stored() const { return stored_; }
  long long failed() const { return failed_; }
  double slowest_ms() const { return slowest_us_ / 1000.0; }

 private:
  void Run() {
    while (!stop_) {
      ACallLogInfo r;
      r.StartDate = "2027-01-01";
      r.StartTime = "08:00:00";
      r.WaveFilePath = "20270101/live_" + std::to_string(stored_ + failed_) + ".wav";
      r.SeqID = "live-" + std::to_string(stored_ + failed_);
      const auto start = Clock::now();
      const int rc = db_.InsertCallLog(r);
      const long long us =
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
      slowest_us_ = std::max<long long>(slowest_us_, us);
      (rc == 0 ? stored_ : failed_)++;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  CallLogDb& db_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> stored_{0};
  std::atomic<long long> failed_{0};
  std::atomic<long long> slowest_us_{0};
  std::thread thread_;
};

long long LiveRecords(const fs::path& file) {
  auto s = OpenSqliteFile(file);
  long long n = 0;
  *s << "select count(*) from CallLogTable where SeqID like 'live-%'", soci::into(n);
  return n;
}

template <class F>
void Step(const char* name, CallLogDb& db, F&& work) {
  const long long before = LiveRecords(db.CallLogDbPath());
  Writer writer(db);
  const auto start = Clock::now();
  const std::string result = work();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  writer.Stop();
  const long long lost = before + writer.stored() - LiveRecords(db.CallLogDbPath());
  std::printf(
      "%-22s %8.2f s  %-28s writer: %5lld stored, %lld failed, %lld lost, slowest %.1f ms\n", name,
      seconds, result.c_str(), writer.stored(), writer.failed(), lost, writer.slowest_ms());
}

}  // namespace

int main(int argc, char** argv) {
  const long long count = argc > 1 ? std::atoll(argv[1]) : 100000;
  std::string pattern = (fs::temp_directory_path() / "kelvane-backup-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path root = pattern;
  const fs::path home = root / "home";
  fs::create_directories(home / "System");
  kelvane::platform::ManualClock clock(0, std::chrono::system_clock::now());
  kelvane::platform::SecretBox secrets(home / "secret.key");
  CoreState state(home, secrets, clock);
  state.InitGlobals();
  CallLogDb db(
      home, [] { return DbSettings{}; }, secrets, nullptr);
  kelvane::bench::FillCallLog(db, count);
  {
    // A small recording for every record, as the generator names them.
    auto s = OpenSqliteFile(db.CallLogDbPath());
    soci::rowset<std::string> paths = s->prepare << "select WaveFilePath from CallLogTable";
    const std::string voice(4096, '\x55');
    for (const std::string& path : paths) {
      const fs::path file = home / "Data" / path;
      fs::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary) << voice;
    }
  }
  std::printf("%lld records, a 4 KB recording each\n", count);
  records::RecordActionEnv env{state, db, clock};

  Step("backup", db, [&] {
    const auto out = backup::BackupRecords(env, root / "backup");
    return std::to_string(out.count) + " backed up" + (out.failed ? " FAILED" : "");
  });
  CallTextColumns columns{{0, 1, 2}, {"Line", "Date", "Wave"}, [](int id, const ACallLogInfo& r) {
                            return id == 0 ? r.LineID : id == 1 ? r.StartDate : r.WaveFilePath;
                          }};
  Step("export records .dat", db, [&] {
    const auto out = backup::ExportAllRecords(env, root / "all.dat", columns, {});
    return std::string(out.result == backup::AllRecordsExportOutcome::Result::kDone ? "done"
                                                                                    : "FAILED");
  });
  Step("export records .csv", db, [&] {
    const auto out = backup::ExportAllRecords(env, root / "all.csv", columns, {});
    return std::string(out.result == backup::AllRecordsExportOutcome::Result::kDone ? "done"
                                                                                    : "FAILED");
  });
  Step("export recordings", db, [&] {
    const auto out = backup::ExportAllRecordings(env, root / "export", {});
    return std::to_string(out.copy.ok) + " copied, " + std::to_string(out.copy.failed) + " failed";
  });
  Step("import", db, [&] {
    const auto out = backup::ImportRecordsFrom(env, root / "backup/System/CallLog.dat");
    return std::to_string(out.imported) + " imported";
  });
  fs::remove_all(root);
  return 0;
}
