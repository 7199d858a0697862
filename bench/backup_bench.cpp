// Backup, export of all records and of all recordings, and import, over
// 100,000 records (or the count given as the first argument) with a
// recording file for each, while a writer thread stores a new call record
// every 10 ms as the recorder does at the end of each call. Prints each
// step's seconds and, for the writer, the records stored meanwhile, the
// slowest insert and any record lost. The files are made in a temporary
// folder and removed.
//
// Given a number of boxes, the real recorder runs beside them on the real
// device library, ticked on its own thread: simulated boxes of 32 recording
// lines on 127/8 stream a tone, every line takes a call when the steps start
// and keeps talking through the backup and the exports, and every call ends
// before the import. Printed for each step: the lines that recorded at its
// start and end and the voice records the boxes sent meanwhile; then, for
// the calls: the voice records sent by the boxes, those in the wave files of
// the filed call records (the data size that each file's header gives), the
// difference (lost), how much of it was sent before the hang-ups (none may
// be) and the call records filed. Exits 1 when voice of a call or a call
// record is missing.
//
//   backup_bench [records, default 100000] [boxes, default 0: no recorder]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <soci/soci.h>

#include "boxsim/script.h"
#include "boxsim/simulator.h"
#include "call_log_fill.h"
#include "codec/sound_reader.h"
#include "core/backup/all_records_export.h"
#include "core/backup/record_backup.h"
#include "core/backup/record_import.h"
#include "core/config/home_folder.h"
#include "core/db/call_log_db.h"
#include "core/devices/library_adapters.h"
#include "core/recorder/recorder.h"
#include "core/recorder/recorder_thread.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "tone_boxes.h"

namespace {

namespace fs = std::filesystem;
namespace boxsim = kelvane::boxsim;
using namespace kelvane::core;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kPerBox = 32;
// The samples of one voice record that a box sends.
constexpr std::uint64_t kRecordSamples = 160;

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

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

// One call with voice on every line of the simulated boxes, recorded by the
// running recorder from the start of the calls to their end.
class LineCalls {
 public:
  LineCalls(boxsim::Simulator& sim, CoreState& state, int lines)
      : sim_(sim), state_(state), lines_(lines) {}

  int lines() const { return lines_; }

  bool AllLoggedIn() {
    for (int c = 0; c < lines_; ++c)
      if (!state_.CopyChannel(c)->BoardConnected) return false;
    return true;
  }

  // Lines recording, of all boxes or of one.
  int Recording() { return Recording(0, lines_); }
  int BoxRecording(int box) { return Recording(box * kPerBox, kPerBox); }

  // Voice records sent by the boxes so far, on all lines or on one.
  std::uint64_t Sent() {
    std::uint64_t n = 0;
    for (int c = 0; c < lines_; ++c)
      n += Sent(c);
    return n;
  }
  std::uint64_t Sent(int line) {
    return line >= 0 && line < lines_ ? sim_.box(line / kPerBox).voice_records_sent(line % kPerBox)
                                      : 0;
  }

  bool Streaming() {
    for (int c = 0; c < lines_; ++c)
      if (sim_.box(c / kPerBox).streaming(c % kPerBox)) return true;
    return false;
  }

  // Starts the calls box by box, each box once the one before records on
  // all its lines: the device library's event queue (1023 events) would
  // overflow if hundreds of lines went off hook in the same tick. False
  // when a box's lines do not all record in time.
  bool Start() {
    started_ = Clock::now();
    for (int box = 0; box < boxes(); ++box) {
      Run(box, boxsim::Script().off_hook().voice_on());
      if (!WaitUntil([&] { return BoxRecording(box) == kPerBox; }, 30s)) return false;
    }
    return true;
  }
  // Returns once the calls have talked longer than the shortest recording
  // that is kept (3 s by default), however short the steps were.
  void TalkLongEnough() { std::this_thread::sleep_until(started_ + 5s); }
  // Hangs up every line, box by box as the calls started. Gives the voice
  // records each line had sent just before its hang-up: a recording runs on
  // until the engine hears of it, so each file must hold at least these.
  std::vector<std::uint64_t> End() {
    std::vector<std::uint64_t> sent(static_cast<std::size_t>(lines_));
    for (int box = 0; box < boxes(); ++box) {
      for (int i = 0; i < kPerBox; ++i)
        sent[static_cast<std::size_t>(box * kPerBox + i)] = Sent(box * kPerBox + i);
      Run(box, boxsim::Script().voice_off().on_hook());
      WaitUntil([&] { return BoxRecording(box) == 0; }, 30s);
    }
    return sent;
  }

 private:
  int boxes() const { return lines_ / kPerBox; }

  int Recording(int first, int count) {
    int n = 0;
    for (int c = first; c < first + count; ++c)
      n += state_.CopyChannel(c)->RecState == rec_state::kRecording;
    return n;
  }

  void Run(int box, const boxsim::Script& script) {
    for (int i = 0; i < kPerBox; ++i)
      sim_.box(box).run(i, script);
  }

  boxsim::Simulator& sim_;
  CoreState& state_;
  int lines_;
  Clock::time_point started_;
};

long long LiveRecords(const fs::path& file) {
  auto s = OpenSqliteFile(file);
  long long n = 0;
  *s << "select count(*) from CallLogTable where SeqID like 'live-%'", soci::into(n);
  return n;
}

// The line (from 0) and file of each call record that the recorder filed
// (neither made up front nor stored by the writer); the file is relative to
// the recording folder.
std::vector<std::pair<int, std::string>> FiledRecordings(const fs::path& file) {
  auto s = OpenSqliteFile(file);
  soci::rowset<soci::row> rows =
      s->prepare << "select Chan, WaveFilePath from CallLogTable where coalesce(SeqID, '') not "
                    "like 'S-%' and coalesce(SeqID, '') not like 'live-%'";
  std::vector<std::pair<int, std::string>> out;
  for (const soci::row& r : rows)
    out.emplace_back(r.get<int>(0, 0) - 1, r.get<std::string>(1, ""));
  return out;
}

// Whole voice records in a wave file, by the data size of its header; none
// when it does not open.
std::uint64_t RecordsIn(const fs::path& file) {
  std::unique_ptr<kelvane::codec::SoundReader> reader;
  if (kelvane::codec::SoundReader::open_file(file.string(), &reader) !=
      kelvane::codec::WaveError::kOk)
    return 0;
  return reader->sample_count() / kRecordSamples;
}

// Voice records that the device library logged as dropped on a full FIFO.
std::uint64_t DroppedRecords(const fs::path& lib_logs) {
  std::uint64_t bytes = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(lib_logs, ec)) {
    std::ifstream in(entry.path());
    const std::string key = "data (";
    for (std::string line; std::getline(in, line);) {
      const auto at = line.find(key);
      if (line.find("Record fifo is full") != std::string::npos && at != std::string::npos)
        bytes += std::strtoull(line.c_str() + at + key.size(), nullptr, 10);
    }
  }
  return bytes / kRecordSamples;
}

template <class F>
void Step(const char* name, CallLogDb& db, LineCalls* calls, F&& work) {
  const long long before = LiveRecords(db.CallLogDbPath());
  const int recording_before = calls ? calls->Recording() : 0;
  const std::uint64_t sent_before = calls ? calls->Sent() : 0;
  Writer writer(db);
  const auto start = Clock::now();
  const std::string result = work();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  writer.Stop();
  const long long lost = before + writer.stored() - LiveRecords(db.CallLogDbPath());
  std::printf(
      "%-22s %8.2f s  %-28s writer: %5lld stored, %lld failed, %lld lost, slowest %.1f ms\n", name,
      seconds, result.c_str(), writer.stored(), writer.failed(), lost, writer.slowest_ms());
  if (calls) {
    std::printf(
        "%-22s lines recording %d/%d at its start, %d/%d at its end; %llu voice records "
        "sent meanwhile\n",
        "", recording_before, calls->lines(), calls->Recording(), calls->lines(),
        static_cast<unsigned long long>(calls->Sent() - sent_before));
  }
  std::fflush(stdout);
}

// Fills the call-record file with `count` records and a small recording
// for each, as the generator names them.
void FillRecords(CallLogDb& db, const fs::path& home, long long count) {
  kelvane::bench::FillCallLog(db, count);
  auto s = OpenSqliteFile(db.CallLogDbPath());
  soci::rowset<std::string> paths = s->prepare << "select WaveFilePath from CallLogTable";
  const std::string voice(4096, '\x55');
  for (const std::string& path : paths) {
    const fs::path file = home / kDataFolder / path;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << voice;
  }
  std::printf("%lld records, a 4 KB recording each\n", count);
}

void RunSteps(const records::RecordActionEnv& env, const fs::path& root, LineCalls* calls) {
  CallLogDb& db = env.db;
  Step("backup", db, calls, [&] {
    const auto out = backup::BackupRecords(env, root / "backup");
    return std::to_string(out.count) + " backed up" + (out.failed ? " FAILED" : "");
  });
  CallTextColumns columns{{0, 1, 2}, {"Line", "Date", "Wave"}, [](int id, const ACallLogInfo& r) {
                            return id == 0 ? r.LineID : id == 1 ? r.StartDate : r.WaveFilePath;
                          }};
  Step("export records .dat", db, calls, [&] {
    const auto out = backup::ExportAllRecords(env, root / "all.dat", columns, {});
    return std::string(out.result == backup::AllRecordsExportOutcome::Result::kDone ? "done"
                                                                                    : "FAILED");
  });
  Step("export records .csv", db, calls, [&] {
    const auto out = backup::ExportAllRecords(env, root / "all.csv", columns, {});
    return std::string(out.result == backup::AllRecordsExportOutcome::Result::kDone ? "done"
                                                                                    : "FAILED");
  });
  Step("export recordings", db, calls, [&] {
    const auto out = backup::ExportAllRecordings(env, root / "export", {});
    return std::to_string(out.copy.ok) + " copied, " + std::to_string(out.copy.failed) + " failed";
  });
}

void RunImport(const records::RecordActionEnv& env, const fs::path& root) {
  Step("import", env.db, nullptr, [&] {
    const auto out = backup::ImportRecordsFrom(env, root / "backup/System/CallLog.dat");
    return std::to_string(out.imported) + " imported";
  });
}

// The steps with the writer alone.
int WithWriter(const fs::path& root, const fs::path& home, long long count) {
  kelvane::platform::ManualClock clock(0, std::chrono::system_clock::now());
  kelvane::platform::SecretBox secrets(home / "secret.key");
  CoreState state(home, secrets, clock);
  state.InitGlobals();
  CallLogDb db(
      home, [] { return DbSettings{}; }, secrets, nullptr);
  FillRecords(db, home, count);
  const records::RecordActionEnv env{state, db, clock};
  RunSteps(env, root, nullptr);
  RunImport(env, root);
  return 0;
}

// Ends the calls and reports what their recordings hold; false when a
// call was not filed, or voice sent before the hang-ups is missing from its
// file. What a box sends after its hang-up until the recording stops (the
// stream stops a moment later, and the last part of a block is dropped)
// is counted apart.
bool EndCalls(LineCalls& calls, CallLogDb& db, const fs::path& home) {
  calls.TalkLongEnough();
  const auto start = Clock::now();
  const std::vector<std::uint64_t> sent_in_call = calls.End();
  const bool stopped = WaitUntil([&] { return calls.Recording() == 0 && !calls.Streaming(); }, 60s);
  const bool filed = WaitUntil(
      [&] {
        return FiledRecordings(db.CallLogDbPath()).size() >=
               static_cast<std::size_t>(calls.lines());
      },
      60s);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const auto files = FiledRecordings(db.CallLogDbPath());
  const std::uint64_t sent = calls.Sent();
  std::uint64_t written = 0;
  std::uint64_t lost_in_calls = 0;  // sent before the hang-ups and not in a file
  long long most_lost = 0;          // in one call, all told
  int unreadable = 0;
  for (const auto& [line, path] : files) {
    const std::uint64_t n = RecordsIn(home / kDataFolder / path);
    written += n;
    unreadable += n == 0;
    const std::uint64_t due =
        line >= 0 && line < calls.lines() ? sent_in_call[static_cast<std::size_t>(line)] : 0;
    if (n < due && lost_in_calls == 0)
      std::fprintf(stderr,
                   "line %d: %llu voice records sent before its hang-up, %llu in its file\n", line,
                   static_cast<unsigned long long>(due), static_cast<unsigned long long>(n));
    lost_in_calls += due - std::min(n, due);
    most_lost =
        std::max(most_lost, static_cast<long long>(calls.Sent(line)) - static_cast<long long>(n));
  }
  const long long lost = static_cast<long long>(sent) - static_cast<long long>(written);
  const std::uint64_t dropped = DroppedRecords(home / kLibLogsFolder);
  std::printf(
      "calls hung up           %7.2f s  %s%s\n"
      "recording: %d lines, %.1f s of voice each; voice records sent %llu, written %llu, lost "
      "%lld: %llu of them before the hang-ups, the rest at the recordings' stop (at most %lld in "
      "a call); %llu dropped on a full FIFO; call records filed %zu of %d, %d without voice\n",
      seconds, stopped ? "all recordings stopped" : "NOT ALL STOPPED",
      filed ? ", all filed" : ", NOT ALL FILED", calls.lines(),
      static_cast<double>(sent) * kRecordSamples / 8000.0 / calls.lines(),
      static_cast<unsigned long long>(sent), static_cast<unsigned long long>(written), lost,
      static_cast<unsigned long long>(lost_in_calls), most_lost,
      static_cast<unsigned long long>(dropped), files.size(), calls.lines(), unreadable);
  std::fflush(stdout);
  return stopped && filed && lost_in_calls == 0 && unreadable == 0 &&
         files.size() == static_cast<std::size_t>(calls.lines());
}

// The steps with the writer and the recorder recording a call on every line
// of `boxes` simulated boxes through the backup and the exports.
int WithRecorder(const fs::path& root, const fs::path& home, long long count, int boxes) {
  boxsim::Simulator sim;
  const std::optional<std::string> ini = kelvane::bench::AddToneBoxes(sim, boxes, kPerBox);
  if (!ini || sim.start()) {
    std::fprintf(stderr, "the simulated boxes did not start\n");
    return 2;
  }
  std::ofstream(home / "tavo.ini") << *ini;

  const auto& clock = kelvane::platform::system_clock();
  kelvane::platform::SecretBox secrets(home / "secret.key");
  CoreState state(home, secrets, clock);
  if (state.InitGlobals()) return 2;
  int result = 0;
  {
    Recorder recorder(state, secrets, LibraryAdapters(), clock);
    recorder.LoadSettings();
    FillRecords(recorder.CallLog(), home, count);
    recorder.StartDevices();
    recorder.StartServices("backup_bench");
    RecorderThread thread(recorder);
    thread.Start();

    LineCalls calls(sim, state, boxes * kPerBox);
    if (!WaitUntil([&] { return calls.AllLoggedIn(); }, 60s)) {
      std::fprintf(stderr, "the boxes did not all log in\n");
      result = 2;
    } else {
      if (!calls.Start()) {
        std::fprintf(stderr, "only %d of %d lines record\n", calls.Recording(), calls.lines());
        result = 2;
      } else {
        std::printf("%d boxes of %d lines on 127/8: a call with voice on every line\n", boxes,
                    kPerBox);
        const records::RecordActionEnv env{state, recorder.CallLog(), clock};
        RunSteps(env, root, &calls);
        if (!EndCalls(calls, recorder.CallLog(), home)) result = 1;
        RunImport(env, root);
      }
    }
    thread.Stop();
    recorder.ShutDown();
  }
  sim.stop();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const long long count = argc > 1 ? std::atoll(argv[1]) : 100000;
  const int boxes = argc > 2 ? std::max(0, std::atoi(argv[2])) : 0;
  std::string pattern = (fs::temp_directory_path() / "kelvane-backup-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path root = pattern;
  const fs::path home = root / "home";
  fs::create_directories(home / "System");
  const int result =
      boxes > 0 ? WithRecorder(root, home, count, boxes) : WithWriter(root, home, count);
  std::error_code ec;
  fs::remove_all(root, ec);
  return result;
}
