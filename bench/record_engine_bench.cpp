// 960 recordings at once: 30 feeder threads (one per box, as the receive
// threads) push one 160-byte voice record per channel every 20 ms into the
// recording engine (48,000 records per second), each channel into its own
// wave file on disk. Reports voice records lost, the engine's CPU (process
// CPU less the feeders and the sampler), the lag from a record's push to the
// write of the chunk that holds it (sampled on one channel per box), and the
// time to stop all 960 recordings with tq_record_terminate_sync one by one.
// The feeders' own CPU (which includes pushing into the engine, as the
// receive threads would) is reported apart.
//
// RECORD_BENCH_SECONDS (default 60) sets the run per codec;
// RECORD_BENCH_CPUS (default 2, 0 = all) limits the process to that many CPUs.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include "base/event_queue.h"
#include "base/lib_logger.h"
#include "base/tables.h"
#include "base/tavo_config.h"
#include "codec/g711.h"
#include "commands/box_commands.h"
#include "commands/command_rings.h"
#include "commands/command_sender.h"
#include "recording/recording_engine.h"
#include "recording_layout.h"

namespace {

using kelvane::bench::recording_layout;
using kelvane::bench::RecordingLayout;
using kelvane::bench::records_in;

using namespace std::chrono_literals;
using namespace kelvane::tavolink;
using Clock = std::chrono::steady_clock;

constexpr int kBoxes = 30;
constexpr int kPerBox = 32;
constexpr int kChannels = kBoxes * kPerBox;
constexpr std::size_t kRecord = 160;

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::atoi(v) : fallback;
}

double process_cpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double thread_cpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// A 440 Hz tone at -20 dBFS, one record per phase step.
std::vector<std::uint8_t> tone() {
  std::vector<std::uint8_t> v(8000);
  for (std::size_t i = 0; i < v.size(); ++i) {
    v[i] = kelvane::codec::alaw_encode(
        static_cast<std::int16_t>(3276 * std::sin(static_cast<double>(i) * 2 * M_PI * 440 / 8000)));
  }
  return v;
}

// The library's parts around the engine, for 30 boxes of 32 record lines.
struct Rig {
  explicit Rig(const std::filesystem::path& logs) {
    TavoConfig config;
    for (int b = 0; b < kBoxes; ++b) {
      BoxConfig box;
      box.ip = "127.0.0.1";
      box.channel_count = kPerBox;
      box.channel_types.fill(TQ_CHTYPE_RECORD);
      config.boxes.push_back(box);
    }
    tables->reset();
    tables->build(config);
    tables->number_channels();
    for (int i = 0; i < kChannels; ++i)
      tables->channels[i].open = 1;
    events.create();
    logger.configure(logs, kLogAlert);
    engine.start(kChannels, 0);
  }

  lib_logger logger;
  std::unique_ptr<Tables> tables = std::make_unique<Tables>();
  CommandRings rings{logger};
  CommandSender sender{rings, *tables, logger};
  BoxCommands box{*tables, rings, sender};
  EventQueue events{logger};
  RecordingEngine engine{*tables, box, events, logger, kelvane::platform::system_clock()};
};

// Bytes of voice that the engine logged as dropped.
std::int64_t dropped_bytes(const std::filesystem::path& logs) {
  std::int64_t total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(logs)) {
    std::ifstream in(entry.path());
    std::string line;
    const std::string key = "data (";
    while (std::getline(in, line)) {
      const auto at = line.find(key);
      if (line.find("Record fifo is full") != std::string::npos && at != std::string::npos) {
        total += std::atoll(line.c_str() + at + key.size());
      }
    }
  }
  return total;
}

void limit_cpus(int cpus) {
  if (cpus <= 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  const int total = static_cast<int>(std::thread::hardware_concurrency());
  for (int i = 0; i < cpus && i < total; ++i)
    CPU_SET(total - 1 - i, &set);
  sched_setaffinity(0, sizeof set, &set);
}

void BM_Record960Channels(benchmark::State& state) {
  const int code = static_cast<int>(state.range(0));
  const int seconds = env_int("RECORD_BENCH_SECONDS", 60);
  limit_cpus(env_int("RECORD_BENCH_CPUS", 2));
  const RecordingLayout layout = recording_layout(code);
  const std::int64_t records = static_cast<std::int64_t>(seconds) * 50;

  char pattern[] = "/tmp/record_bench_XXXXXX";
  const std::filesystem::path dir = mkdtemp(pattern);
  std::filesystem::create_directory(dir / "logs");
  const std::vector<std::uint8_t> voice = tone();

  for (auto _ : state) {
    auto rig = std::make_unique<Rig>(dir / "logs");
    std::vector<std::string> files(kChannels);
    for (int ch = 0; ch < kChannels; ++ch) {
      files[ch] = (dir / ("ch" + std::to_string(ch) + ".wav")).string();
      if (rig->engine.record_file(ch, files[ch].c_str(), code, true, true) != 0) {
        state.SkipWithError("start failed");
        return;
      }
    }

    // Push times of the sampled channel of each box (its first).
    std::vector<std::unique_ptr<std::atomic<std::int64_t>[]>> pushed(kBoxes);
    for (auto& p : pushed)
      p = std::make_unique<std::atomic<std::int64_t>[]>(static_cast<std::size_t>(records));
    std::atomic<double> feeder_cpu{0};
    std::atomic<double> sampler_cpu{0};
    std::atomic<bool> feeding{true};
    std::vector<double> lags_ms;
    lags_ms.reserve(static_cast<std::size_t>(records) * kBoxes);

    const double cpu_before = process_cpu();
    const auto t0 = Clock::now() + 50ms;
    std::vector<std::thread> feeders;
    for (int b = 0; b < kBoxes; ++b) {
      feeders.emplace_back([&, b] {
        for (std::int64_t k = 0; k < records; ++k) {
          std::this_thread::sleep_until(t0 + k * 20ms);
          const auto record =
              std::span(voice).subspan(static_cast<std::size_t>(k % 50) * kRecord, kRecord);
          pushed[b][k].store(now_ns(), std::memory_order_release);
          for (int i = 0; i < kPerBox; ++i)
            rig->engine.push_voice(b * kPerBox + i, record);
        }
        feeder_cpu.fetch_add(thread_cpu());
      });
    }
    std::thread sampler([&] {
      std::vector<std::int64_t> seen(kBoxes, 0);
      while (feeding.load()) {
        std::this_thread::sleep_for(1ms);
        for (int b = 0; b < kBoxes; ++b) {
          std::error_code ec;
          const auto size = std::filesystem::file_size(files[b * kPerBox], ec);
          const std::int64_t covered =
              ec ? 0 : std::min(records_in(static_cast<std::int64_t>(size), layout), records);
          const std::int64_t t = now_ns();
          for (; seen[b] < covered; ++seen[b]) {
            lags_ms.push_back(static_cast<double>(t - pushed[b][seen[b]].load()) / 1e6);
          }
        }
      }
      sampler_cpu.fetch_add(thread_cpu());
    });
    for (auto& f : feeders)
      f.join();
    std::this_thread::sleep_for(100ms);  // let the last chunks reach the files
    feeding = false;
    sampler.join();
    const double cpu_run = process_cpu() - cpu_before - feeder_cpu.load() - sampler_cpu.load();
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();

    const auto stop_start = Clock::now();
    for (int ch = 0; ch < kChannels; ++ch)
      rig->engine.terminate_sync(ch);
    const double stop_ms =
        std::chrono::duration<double, std::milli>(Clock::now() - stop_start).count();

    // Each file holds every record but at most the piece of a chunk that the
    // stop cut off.
    std::int64_t short_files = 0;
    const std::int64_t per_chunk =
        static_cast<std::int64_t>((layout.chunk_samples + kRecord - 1) / kRecord);
    for (int ch = 0; ch < kChannels; ++ch) {
      std::error_code ec;
      const auto size = std::filesystem::file_size(files[ch], ec);
      if (records - records_in(static_cast<std::int64_t>(size), layout) > per_chunk) ++short_files;
    }
    std::sort(lags_ms.begin(), lags_ms.end());
    const auto pct = [&](double p) {
      return lags_ms.empty() ? 0.0 : lags_ms[static_cast<std::size_t>(p * (lags_ms.size() - 1))];
    };
    state.counters["lost_records"] = static_cast<double>(dropped_bytes(dir / "logs")) / kRecord;
    state.counters["short_files"] = static_cast<double>(short_files);
    state.counters["record_thread_cores"] = cpu_run / wall;
    state.counters["feeder_cores"] = feeder_cpu.load() / wall;
    state.counters["lag_p50_ms"] = pct(0.50);
    state.counters["lag_p99_ms"] = pct(0.99);
    state.counters["lag_max_ms"] = pct(1.0);
    state.counters["stop_all_ms"] = stop_ms;
    state.counters["seconds"] = seconds;
    rig.reset();
    for (const auto& f : files)
      std::filesystem::remove(f);
  }
  std::filesystem::remove_all(dir);
}

BENCHMARK(BM_Record960Channels)
    ->ArgName("code")
    ->Arg(TQ_RECFMT_PCM16)
    ->Arg(TQ_RECFMT_ALAW)
    ->Arg(TQ_RECFMT_ULAW)
    ->Arg(TQ_RECFMT_MSADPCM)
    ->Arg(TQ_RECFMT_GSM610)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
