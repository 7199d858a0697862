// Load driver: 30 simulated boxes of 32 record lines stream voice over UDP on
// 127/8 through the box link into 960 wave recordings at once, one codec per
// run. The library (its link threads and the 960 recording threads) runs on
// two CPUs: the process's CPU set when started under `taskset -c 0,1`, else
// CPUs 0 and 1. The simulated boxes and the sampler stand for other machines
// and run on the remaining CPUs.
//
// Per codec it prints: voice records sent by the boxes, taken in by the link
// and lost (on the way, in a full FIFO, or missing from a file); the CPU of
// the library's threads in cores; the lag from a record's sending to the
// write of the file that holds it (p50/p99, one channel per box; records are
// written about a second at a time); and the time to stop all 960 recordings
// with tq_record_terminate_sync, one after the other, while the boxes stream.
//
//   tavolink_record_load [seconds per codec, default 60] [codes, default 0,1,2,6,7]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include "boxsim/simulator.h"
#include "instance/instance.h"
#include "link/box_link.h"
#include "recording_layout.h"

namespace {

using kelvane::bench::recording_layout;
using kelvane::bench::RecordingLayout;
using kelvane::bench::records_in;

using namespace std::chrono_literals;
using kelvane::boxsim::BoxConfig;
using kelvane::boxsim::Simulator;
using kelvane::boxsim::VoiceSource;
using kelvane::tavolink::Instance;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kBoxes = 30;
constexpr int kPerBox = 32;
constexpr int kChannels = kBoxes * kPerBox;
constexpr std::int64_t kRecord = 160;

std::int64_t file_size(const std::string& path) {
  std::error_code ec;
  const auto n = fs::file_size(path, ec);
  return ec ? 0 : static_cast<std::int64_t>(n);
}

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

struct ThreadTime {
  bool link = false;  // a thread of the box link ("tq-..."), else a recording's
  std::uint64_t ns = 0;
};

// Nanoseconds on a CPU of each thread of the process, by thread id, but for
// the simulated boxes and the sampler.
std::map<std::string, ThreadTime> library_threads_ns() {
  std::map<std::string, ThreadTime> out;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("boxsim-", 0) == 0 || name.rfind("bench-", 0) == 0) continue;
    std::ifstream schedstat(task.path() / "schedstat");
    ThreadTime t;
    t.link = name.rfind("tq-", 0) == 0;
    schedstat >> t.ns;
    out[task.path().filename().string()] = t;
  }
  return out;
}

// CPU seconds of all the library's threads, and of its link threads alone.
std::pair<double, double> cpu_seconds_between(const std::map<std::string, ThreadTime>& before,
                                              const std::map<std::string, ThreadTime>& after) {
  double total = 0;
  double link = 0;
  for (const auto& [tid, t] : after) {
    const auto b = before.find(tid);
    const double seconds = static_cast<double>(t.ns - (b == before.end() ? 0 : b->second.ns)) / 1e9;
    total += seconds;
    if (t.link) link += seconds;
  }
  return {total, link};
}

bool wait_until(const std::function<bool()>& condition, std::chrono::seconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Voice bytes that the library logged as dropped on a full FIFO.
std::int64_t dropped_bytes(const fs::path& logs) {
  std::int64_t total = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(logs, ec)) {
    std::ifstream in(entry.path());
    const std::string key = "data (";
    for (std::string line; std::getline(in, line);) {
      const auto at = line.find(key);
      if (line.find("Record fifo is full") != std::string::npos && at != std::string::npos) {
        total += std::atoll(line.c_str() + at + key.size());
      }
    }
  }
  return total;
}

struct CpuSets {
  cpu_set_t library;
  cpu_set_t others;
};

CpuSets cpu_sets() {
  CpuSets s{};
  cpu_set_t process;
  CPU_ZERO(&process);
  sched_getaffinity(0, sizeof process, &process);
  const int online = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  if (CPU_COUNT(&process) >= online) {
    CPU_ZERO(&process);
    CPU_SET(0, &process);
    CPU_SET(1, &process);
  }
  s.library = process;
  CPU_ZERO(&s.others);
  for (int i = 0; i < online; ++i)
    if (!CPU_ISSET(i, &process)) CPU_SET(i, &s.others);
  return s;
}

void run_on(const cpu_set_t& set) {
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

int run(int code, int seconds, const CpuSets& cpus) {
  const fs::path dir = fs::temp_directory_path() /
                       ("tavolink_record_" + std::to_string(getpid()) + "_" + std::to_string(code));
  fs::create_directories(dir / "LibLogs");
  const RecordingLayout layout = recording_layout(code);

  // Threads take the CPU set of the thread that starts them.
  run_on(cpus.others);
  Simulator sim;
  std::string ini =
      "[General]\nHeartTimeoutMs=30000\n[LogInfo]\nLogLevel=alert\n[LocalIP]\nIP=127.0.0.1\n"
      "Port=0\nPortLargeData=0\n[Network]\nConnMode=1\nCount=" +
      std::to_string(kBoxes) + "\n";
  for (int b = 0; b < kBoxes; ++b) {
    BoxConfig box;
    box.channel_types.assign(kPerBox, 3);
    box.control_port = 0;
    if (sim.add_box(box)) return 2;
    sim.box(b).set_voice(-1, VoiceSource::tone(440));
    const std::string n = std::to_string(b + 1);
    ini += "IP" + n + "=" + sim.box(b).control_endpoint().address_text() + "\nPort" + n + "=" +
           std::to_string(sim.box(b).control_endpoint().port) + "\nBoard" + n + "ChanCount=32\n";
  }
  std::ofstream(dir / "tavo.ini") << ini;
  if (sim.start()) return 2;

  run_on(cpus.library);
  auto instance = std::make_unique<Instance>();
  instance->set_cfgfile((dir / "tavo.ini").c_str());
  if (instance->init(0, 1005) != 0) {
    std::fprintf(stderr, "tq_init failed\n");
    return 2;
  }
  if (!wait_until(
          [&] {
            for (int b = 0; b < kBoxes; ++b)
              if (!sim.box(b).logged_in()) return false;
            return true;
          },
          30s)) {
    std::fprintf(stderr, "boxes did not log in\n");
    return 2;
  }

  std::vector<std::string> files(kChannels);
  for (int c = 0; c < kChannels; ++c) {
    instance->open(c);
    files[c] = (dir / ("ch" + std::to_string(c) + ".wav")).string();
    if (instance->recording().record_file(c, files[c].c_str(), code, true, true) != 0) {
      std::fprintf(stderr, "recording %d did not start\n", c);
      return 2;
    }
  }
  if (!wait_until(
          [&] {
            for (int b = 0; b < kBoxes; ++b)
              for (int i = 0; i < kPerBox; ++i)
                if (!sim.box(b).streaming(i)) return false;
            return true;
          },
          10s)) {
    std::fprintf(stderr, "streams did not start\n");
    return 2;
  }

  // The sampler: when each record of the first channel of every box was
  // sent, and when the file first held it.
  std::atomic<bool> sampling{true};
  std::vector<double> lags_ms;
  run_on(cpus.others);
  std::thread sampler([&] {
    pthread_setname_np(pthread_self(), "bench-sampler");
    std::vector<std::vector<std::int64_t>> sent_at(kBoxes);
    std::vector<std::int64_t> covered(kBoxes, 0);
    while (sampling.load()) {
      std::this_thread::sleep_for(2ms);
      for (int b = 0; b < kBoxes; ++b) {
        const std::int64_t t = now_ns();
        const auto sent = static_cast<std::size_t>(sim.box(b).voice_records_sent(0));
        sent_at[b].resize(std::max(sent_at[b].size(), sent), t);
        const std::int64_t in_file =
            std::min<std::int64_t>(records_in(file_size(files[b * kPerBox]), layout),
                                   static_cast<std::int64_t>(sent_at[b].size()));
        for (; covered[b] < in_file; ++covered[b])
          lags_ms.push_back(static_cast<double>(t - sent_at[b][covered[b]]) / 1e6);
      }
    }
  });
  run_on(cpus.library);

  const auto cpu_before = library_threads_ns();
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const auto [cpu, link_cpu] = cpu_seconds_between(cpu_before, library_threads_ns());
  sampling = false;
  sampler.join();

  // Stop every recording while the boxes stream; each file must then hold
  // what the link took in for it before its stop, but a cut chunk.
  std::vector<std::int64_t> before_stop(kChannels);
  const auto stop_start = Clock::now();
  for (int c = 0; c < kChannels; ++c) {
    before_stop[c] = static_cast<std::int64_t>(instance->link().voice_records(c));
    instance->recording().terminate_sync(c);
  }
  const double stop_ms =
      std::chrono::duration<double, std::milli>(Clock::now() - stop_start).count();

  // The stream-off commands reach the boxes; what was on the way arrives.
  wait_until(
      [&] {
        for (int b = 0; b < kBoxes; ++b)
          for (int i = 0; i < kPerBox; ++i)
            if (sim.box(b).streaming(i)) return false;
        return true;
      },
      10s);
  auto sent_total = [&] {
    std::int64_t n = 0;
    for (int b = 0; b < kBoxes; ++b)
      for (int i = 0; i < kPerBox; ++i)
        n += static_cast<std::int64_t>(sim.box(b).voice_records_sent(i));
    return n;
  };
  auto taken_total = [&] {
    std::int64_t n = 0;
    for (int c = 0; c < kChannels; ++c)
      n += static_cast<std::int64_t>(instance->link().voice_records(c));
    return n;
  };
  std::int64_t taken = -1;
  wait_until(
      [&] {
        const std::int64_t now = taken_total();
        const bool settled = now == taken && now >= sent_total();
        taken = now;
        return settled;
      },
      3s);
  const std::int64_t sent = sent_total();
  taken = taken_total();

  const std::int64_t per_chunk = (layout.chunk_samples + kRecord - 1) / kRecord;
  std::int64_t missing_in_files = 0;
  std::int64_t written = 0;
  for (int c = 0; c < kChannels; ++c) {
    const std::int64_t in_file = records_in(file_size(files[c]), layout);
    written += in_file;
    // One record may have been counted but not yet queued at the stop.
    missing_in_files += std::max<std::int64_t>(0, before_stop[c] - per_chunk - 1 - in_file);
  }
  const std::int64_t fifo_dropped = dropped_bytes(dir / "LibLogs") / kRecord;
  const std::int64_t lost = (sent - taken) + fifo_dropped + missing_in_files;

  std::sort(lags_ms.begin(), lags_ms.end());
  const auto pct = [&](double p) {
    return lags_ms.empty()
               ? 0.0
               : lags_ms[static_cast<std::size_t>(p * static_cast<double>(lags_ms.size() - 1))];
  };
  std::printf(
      "code %d: %d recordings, %.1f s: records sent %lld, taken in %lld, written %lld; lost %lld "
      "(on the way %lld, FIFO full %lld, missing in files %lld); library CPU %.2f cores (link "
      "%.2f); "
      "lag send->write p50 %.0f ms, p99 %.0f ms, max %.0f ms; stop all %.0f ms\n",
      code, kChannels, wall, static_cast<long long>(sent), static_cast<long long>(taken),
      static_cast<long long>(written), static_cast<long long>(lost),
      static_cast<long long>(sent - taken), static_cast<long long>(fifo_dropped),
      static_cast<long long>(missing_in_files), cpu / wall, link_cpu / wall, pct(0.5), pct(0.99),
      pct(1.0), stop_ms);
  std::fflush(stdout);
  instance->release();
  instance.reset();
  sim.stop();
  fs::remove_all(dir);
  return lost == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  std::vector<int> codes = {TQ_RECFMT_PCM16, TQ_RECFMT_ALAW, TQ_RECFMT_ULAW, TQ_RECFMT_MSADPCM,
                            TQ_RECFMT_GSM610};
  if (argc > 2) {
    codes.clear();
    std::stringstream list(argv[2]);
    for (std::string code; std::getline(list, code, ',');)
      codes.push_back(std::atoi(code.c_str()));
  }
  const CpuSets cpus = cpu_sets();
  std::printf("library on %d CPUs, simulated boxes on %d others\n", CPU_COUNT(&cpus.library),
              CPU_COUNT(&cpus.others));
  int result = 0;
  for (const int code : codes) {
    const int r = run(code, seconds, cpus);
    if (result == 0) result = r;
  }
  return result;
}
