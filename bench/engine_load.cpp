// Load driver for the recording core's engine on the real device library:
// 30 simulated boxes of 32 recording lines on 127/8, a home folder with its
// SQLite call-record file, the engine polled every 50 ms as the main window's
// timer does.
//
// 1. Worst ticks: 1023 events (a full device event queue) queued at once,
//    handled in one EnginePoll: 960 off-hooks that start 960 recordings, and
//    later 960 on-hooks that stop them and write 960 call records (with the
//    time spent in the database and in the library's stops).
// 2. Calls: every line rings, is answered, talks 4 s, dials two keys and
//    hangs up, over and over, for the given time. Printed: calls made by the
//    boxes and call records written (must be equal), events lost by the full
//    queue (must be 0), EnginePoll ticks (p50, p99, max, and over 50 ms), CPU
//    of the engine's thread, of the library's threads and of the simulated
//    boxes, and the process's memory.
//
//   engine_load [seconds of calls, default 180]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <soci/soci.h>
#include <sys/resource.h>
#include <unistd.h>

#include "boxsim/random_calls.h"
#include "boxsim/simulator.h"
#include "core/db/call_log_db.h"
#include "core/db/call_log_db_store.h"
#include "core/db/sqlite_file.h"
#include "core/devices/mendro_link.h"
#include "core/devices/tavolink_device.h"
#include "core/engine/device_startup.h"
#include "core/engine/engine.h"
#include "core/engine/engine_context.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "queued_events.h"
#include "tavolink.h"
#include "tone_boxes.h"

namespace {

namespace fs = std::filesystem;
namespace core = kelvane::core;
namespace boxsim = kelvane::boxsim;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr int kBoxes = 30;
constexpr int kPerBox = 32;
constexpr int kChannels = kBoxes * kPerBox;
using kelvane::bench::kQueueCapacity;
constexpr auto kTick = 50ms;
// The simulator's thread that starts the calls: the driver's share.
constexpr std::string_view kCallsThread = "boxsim-calls";

double Ms(Steady::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// CPU seconds of the threads that live through the run: the engine (the
// main thread), the simulated boxes and the driver (the thread that starts
// their calls). The device library's recording threads come and go with the
// calls: its share is what the process used besides these.
struct CpuGroups {
  double engine = 0, boxes = 0, driver = 0;
};

std::map<std::string, std::pair<std::string, std::uint64_t>> ThreadTimes() {
  std::map<std::string, std::pair<std::string, std::uint64_t>> out;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    std::ifstream schedstat(task.path() / "schedstat");
    std::uint64_t ns = 0;
    schedstat >> ns;
    out[task.path().filename().string()] = {name, ns};
  }
  return out;
}

CpuGroups CpuBetween(const std::map<std::string, std::pair<std::string, std::uint64_t>>& before,
                     const std::map<std::string, std::pair<std::string, std::uint64_t>>& after) {
  CpuGroups g;
  const std::string main_tid = std::to_string(::getpid());
  for (const auto& [tid, t] : after) {
    const auto b = before.find(tid);
    const double s =
        static_cast<double>(t.second - (b == before.end() ? 0 : b->second.second)) / 1e9;
    if (tid == main_tid) {
      g.engine += s;
    } else if (t.first == kCallsThread) {
      g.driver += s;
    } else if (t.first.rfind("boxsim", 0) == 0) {
      g.boxes += s;
    }
  }
  return g;
}

// VmRSS and VmHWM of the process in MB.
std::pair<double, double> MemoryMb() {
  std::ifstream status("/proc/self/status");
  double rss = 0, peak = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) rss = std::atof(line.c_str() + 6) / 1024;
    if (line.rfind("VmHWM:", 0) == 0) peak = std::atof(line.c_str() + 6) / 1024;
  }
  return {rss, peak};
}

// Lines of the library's log that tell of an event dropped on a full queue.
long long LostEvents(const fs::path& lib_logs) {
  long long n = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(lib_logs, ec)) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);)
      if (line.find("Problem writing to global Event Q!") != std::string::npos) ++n;
  }
  return n;
}

// The call-record store, timing each insert and each batch of inserts (a
// share of a tick that stops recordings).
class TimedStore final : public core::CallLogStore {
 public:
  explicit TimedStore(core::CallLogStore& store) : store_(store) {}
  int Insert(const core::ACallLogInfo& record) override {
    return Timed(1, [&] { return store_.Insert(record); });
  }
  int InsertBatch(std::span<const core::ACallLogInfo> records) override {
    return Timed(static_cast<long long>(records.size()),
                 [&] { return store_.InsertBatch(records); });
  }
  int UpdateNoteBySeqId(std::string_view seq_id, std::string_view note) override {
    return store_.UpdateNoteBySeqId(seq_id, note);
  }
  std::optional<std::vector<core::StoredRecordFile>> OldestUnlocked(int n) override {
    return store_.OldestUnlocked(n);
  }
  int Delete(int id) override { return store_.Delete(id); }
  int DeleteBefore(std::string_view date) override { return store_.DeleteBefore(date); }
  bool Compact(const fs::path& file) override { return store_.Compact(file); }

  void Reset() {
    total = longest = {};
    count = calls = 0;
  }
  Steady::duration total{}, longest{};
  long long count = 0;  // records
  long long calls = 0;  // inserts and batches

 private:
  template <class F>
  int Timed(long long records, F&& insert) {
    const auto t0 = Steady::now();
    const int r = insert();
    const auto d = Steady::now() - t0;
    total += d;
    longest = std::max(longest, d);
    count += records;
    ++calls;
    return r;
  }

  core::CallLogStore& store_;
};

// The device library, timing each synchronous stop of a recording (a share
// of a tick that stops recordings).
class TimedDevice final : public core::Device {
 public:
  int set_cfgfile(const std::string& path) override { return lib_.set_cfgfile(path); }
  int init(int reserved, int app_code) override { return lib_.init(reserved, app_code); }
  int release() override { return lib_.release(); }
  int channel_count() override { return lib_.channel_count(); }
  int board_count() override { return lib_.board_count(); }
  std::optional<std::string> board_text(int board, int code) override {
    return lib_.board_text(board, code);
  }
  std::optional<int> board_int(int board, int code) override { return lib_.board_int(board, code); }
  std::optional<std::string> board_serial(int board) override { return lib_.board_serial(board); }
  int set_board_param(int board, int code, int value) override {
    return lib_.set_board_param(board, code, value);
  }
  int open(int index) override { return lib_.open(index); }
  int channel_type(int handle) override { return lib_.channel_type(handle); }
  int set_channel_int(int channel, int code, int value) override {
    return lib_.set_channel_int(channel, code, value);
  }
  int set_channel_text(int channel, int code, std::string_view text) override {
    return lib_.set_channel_text(channel, code, text);
  }
  std::optional<std::string> caller_id(int handle) override { return lib_.caller_id(handle); }
  int record_file_async(int handle, const std::string& path, int format) override {
    return lib_.record_file_async(handle, path, format);
  }
  int record_terminate_sync(int handle) override {
    const auto t0 = Steady::now();
    const int r = lib_.record_terminate_sync(handle);
    stops += Steady::now() - t0;
    return r;
  }
  int write_callinfo(const std::string& path, std::span<const std::uint8_t> block) override {
    return lib_.write_callinfo(path, block);
  }
  std::optional<core::DeviceEvent> next_event() override { return lib_.next_event(); }
  int send_client_msg(int channel, int type, std::string_view data) override {
    return lib_.send_client_msg(channel, type, data);
  }
  std::optional<std::string> callee_id(int handle) override { return lib_.callee_id(handle); }
  std::optional<std::string> verify_info(int channel, int kind) override {
    return lib_.verify_info(channel, kind);
  }
  std::optional<core::DeviceConnRequest> connection_request() override {
    return lib_.connection_request();
  }
  std::optional<core::DeviceCallNote> call_note() override { return lib_.call_note(); }
  int start_udp_server(const std::string& address, int port) override {
    return lib_.start_udp_server(address, port);
  }
  int start_tcp_server(const std::string& address, int port) override {
    return lib_.start_tcp_server(address, port);
  }
  int stop_udp_server(int wait) override { return lib_.stop_udp_server(wait); }
  int stop_tcp_server(int wait) override { return lib_.stop_tcp_server(wait); }
  int release_message_server() override { return lib_.release_message_server(); }
  int init_message_server() override { return lib_.init_message_server(); }
  int set_message_channel_count(int count) override {
    return lib_.set_message_channel_count(count);
  }
  int set_auth_code(int channel, std::string_view code) override {
    return lib_.set_auth_code(channel, code);
  }
  int set_client_channel_state(int channel, int state, int value) override {
    return lib_.set_client_channel_state(channel, state, value);
  }

  Steady::duration stops{};

 private:
  core::TavolinkDevice lib_;
};

class Bench {
 public:
  explicit Bench(fs::path home)
      : home_(std::move(home)),
        secrets_(home_ / "secret.key"),
        state_(home_, secrets_, kelvane::platform::system_clock()),
        db_(
            home_, [this] { return state_.SystemSettings.get()->DBInfo; }, secrets_,
            [this](int level, std::string_view text) { state_.logs.LogMessage(text, level); }),
        db_store_(db_),
        store_(db_store_),
        ctx_{state_, device_, store_, kelvane::platform::system_clock()} {}

  ~Bench() {
    engine_.reset();
    device_.release();
    device_.release_message_server();
    sim_.stop();
  }

  bool Start() {
    const std::optional<std::string> ini = kelvane::bench::AddToneBoxes(sim_, kBoxes, kPerBox);
    if (!ini) return false;
    fs::create_directories(home_);
    std::ofstream(home_ / "tavo.ini") << *ini;
    if (sim_.start()) return false;
    if (state_.InitGlobals()) return false;
    state_.LoadSettings();
    core::InitDevices(ctx_, core::LoadDeviceProperties);
    if (state_.ChannelTable.ChannelCount.load() != kChannels) return false;
    engine_ = std::make_unique<core::Engine>(ctx_, link_);
    return PollUntil(
        [this] {
          for (int c = 0; c < kChannels; ++c)
            if (!state_.CopyChannel(c)->BoardConnected) return false;
          return true;
        },
        60s);
  }

  // Ticks every 50 ms until `done` holds after one, noting each tick's time.
  template <class F>
  bool PollUntil(F&& done, Steady::duration timeout) {
    auto next = Steady::now();
    const auto deadline = next + timeout;
    for (;;) {
      const auto t0 = Steady::now();
      engine_->EnginePoll();
      ticks_.push_back(Steady::now() - t0);
      if (done()) return true;
      const auto now = Steady::now();
      if (now >= deadline) return false;
      next = std::max(next + kTick, now);
      std::this_thread::sleep_until(next);
    }
  }

  // 1023 events into the device library's queue, then one EnginePoll.
  double QueuedTick(int code, int filler_code, int filler_param) {
    kelvane::bench::QueueFullTick(kChannels, code, filler_code, filler_param);
    const auto t0 = Steady::now();
    engine_->EnginePoll();
    return Ms(Steady::now() - t0);
  }

  int Count(int rec_state) {
    int n = 0;
    for (int c = 0; c < kChannels; ++c)
      n += state_.CopyChannel(c)->RecState == rec_state;
    return n;
  }

  long long Rows() {
    auto db = core::OpenSqliteFile(db_.CallLogDbPath());
    long long n = 0;
    if (db) *db << "select count(*) from CallLogTable", soci::into(n);
    return n;
  }

  boxsim::Simulator& sim() { return sim_; }
  std::vector<Steady::duration>& ticks() { return ticks_; }
  TimedStore& store() { return store_; }
  TimedDevice& device() { return device_; }

 private:
  fs::path home_;
  kelvane::platform::SecretBox secrets_;
  core::CoreState state_;
  TimedDevice device_;
  core::CallLogDb db_;
  core::CallLogDbStore db_store_;
  TimedStore store_;
  core::EngineContext ctx_;
  core::MendroLink link_;
  boxsim::Simulator sim_;
  std::unique_ptr<core::Engine> engine_;
  std::vector<Steady::duration> ticks_;
};

// Every line: a ring, the answer, 4 s of talk, two keys, the hang-up. The
// first calls spread over 5 s, then up to 1 s between two calls of a line.
boxsim::CallPlan Calls() {
  boxsim::CallPlan plan;
  plan.first_pause_ms = {0, 5000};
  plan.pause_ms = {0, 1000};
  plan.talk_ms = {4000, 4000};
  plan.rings = {1, 1};
  plan.ring_on_ms = 200;
  plan.ring_off_ms = 300;
  plan.keys = "12";
  plan.seed = 7;
  return plan;
}

int Run(int seconds) {
  const fs::path home = fs::temp_directory_path() / ("engine_load_" + std::to_string(::getpid()));
  auto bench = std::make_unique<Bench>(home);
  if (!bench->Start()) {
    std::fprintf(stderr, "start-up failed: the boxes did not all log in\n");
    return 2;
  }

  // 1. Worst ticks, each on an empty queue.
  bench->PollUntil([] { return false; }, 1s);
  const double start_ms = bench->QueuedTick(TQEV_MONITOR_OFFHOOK, TQEV_DTMF, '5');
  const int recording = bench->Count(2);
  bench->PollUntil([] { return false; }, 3500ms);
  bench->store().Reset();
  bench->device().stops = {};
  const double stop_ms = bench->QueuedTick(TQEV_MONITOR_ONHOOK, TQEV_VOXOFF, 0);
  const long long first_rows = bench->Rows();
  std::printf(
      "queued ticks of %d events: 960 recordings started in %.0f ms (%d recording), "
      "stopped and filed in %.0f ms (%lld records; database %.0f ms in %lld writes, the longest "
      "%.1f ms; the library's stops %.0f ms)\n",
      kQueueCapacity, start_ms, recording, stop_ms, first_rows, Ms(bench->store().total),
      bench->store().calls, Ms(bench->store().longest), Ms(bench->device().stops));
  std::fflush(stdout);

  // 2. Calls on every line.
  bench->ticks().clear();
  bench->store().Reset();
  boxsim::Simulator& sim = bench->sim();
  boxsim::RandomCalls calls(sim, Calls());
  calls.start();

  const auto cpu_before = ThreadTimes();
  rusage usage_before{};
  getrusage(RUSAGE_SELF, &usage_before);
  const auto t0 = Steady::now();
  bench->PollUntil([] { return false; }, std::chrono::seconds(seconds));
  calls.stop();
  const long long made = calls.calls_made();
  // The calls under way end; their records come in.
  const bool settled = bench->PollUntil(
      [&] {
        for (int c = 0; c < kChannels; ++c)
          if (!sim.box(c / kPerBox).script_done(c % kPerBox)) return false;
        return bench->Count(2) == 0 && bench->Rows() - first_rows == made;
      },
      60s);
  const double wall = std::chrono::duration<double>(Steady::now() - t0).count();
  const CpuGroups cpu = CpuBetween(cpu_before, ThreadTimes());
  rusage usage_after{};
  getrusage(RUSAGE_SELF, &usage_after);
  const auto tv = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  const double process_cpu = tv(usage_after.ru_utime) - tv(usage_before.ru_utime) +
                             tv(usage_after.ru_stime) - tv(usage_before.ru_stime);
  const auto [rss, peak] = MemoryMb();

  const long long recorded = bench->Rows() - first_rows;
  const long long lost = LostEvents(home / "LibLogs");
  auto& ticks = bench->ticks();
  std::sort(ticks.begin(), ticks.end());
  const auto pct = [&](double p) {
    return ticks.empty()
               ? 0.0
               : Ms(ticks[static_cast<std::size_t>(p * static_cast<double>(ticks.size() - 1))]);
  };
  const auto slow = std::count_if(ticks.begin(), ticks.end(), [](auto d) { return d > kTick; });
  std::printf(
      "%d lines, %.0f s of calls (%.0f s with the last ones ending): calls made %lld, recorded "
      "%lld%s; events lost %lld\n"
      "EnginePoll over %zu ticks: p50 %.2f ms, p99 %.2f ms, max %.1f ms, %ld over 50 ms; "
      "database: mean %.2f ms a record, the longest write %.1f ms\n"
      "CPU in cores: engine thread %.2f, device library %.2f, simulated boxes %.2f, driver %.2f, "
      "whole process %.2f\n"
      "memory: RSS %.0f MB, peak %.0f MB\n",
      kChannels, static_cast<double>(seconds), wall, made, recorded,
      settled ? "" : " (not settled)", lost, ticks.size(), pct(0.5), pct(0.99), pct(1.0),
      static_cast<long>(slow),
      bench->store().count ? Ms(bench->store().total) / static_cast<double>(bench->store().count)
                           : 0.0,
      Ms(bench->store().longest), cpu.engine / wall,
      (process_cpu - cpu.engine - cpu.boxes - cpu.driver) / wall, cpu.boxes / wall,
      cpu.driver / wall, process_cpu / wall, rss, peak);
  std::fflush(stdout);

  bench.reset();
  std::error_code ec;
  fs::remove_all(home, ec);
  return recorded == made && lost == 0 && first_rows == kChannels ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 180;
  return Run(seconds);
}
