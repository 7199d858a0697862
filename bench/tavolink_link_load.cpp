// Load driver: 960 channels streaming voice from the simulated boxes into the
// device library over UDP on 127/8 (48,000 records per second), in connection
// mode 1 (30 boxes of 32 channels, one socket each) and mode 2 (the same boxes
// calling in to one shared socket). Prints records sent and taken in, records
// lost, the CPU time of the library's own threads and the process's peak
// memory.
//
//   tavolink_link_load [seconds per mode, default 10]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "boxsim/simulator.h"
#include "instance/instance.h"
#include "link/box_link.h"

namespace {

using namespace std::chrono_literals;
using kelvane::boxsim::BoxConfig;
using kelvane::boxsim::Simulator;
using kelvane::boxsim::VoiceSource;
using kelvane::tavolink::Instance;
namespace fs = std::filesystem;

constexpr int kBoxes = 30;
constexpr int kChannels = 32;

// CPU seconds of the library's threads (named "tq-..."), from the
// scheduler's nanosecond counts (clock ticks are too coarse for 30 threads
// that each use a little).
double library_cpu_seconds() {
  double total = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    // Threads outside the library, such as the simulator's, are skipped by name. A thread that
    // ended during the walk yields an empty name and is skipped too.
    if (name.rfind("tq-", 0) != 0) continue;
    std::ifstream schedstat(task.path() / "schedstat");
    // The first field of schedstat is the time spent on a CPU in nanoseconds. If it cannot be
    // read, the thread adds 0.
    unsigned long long on_cpu_ns = 0;
    schedstat >> on_cpu_ns;
    total += static_cast<double>(on_cpu_ns) / 1e9;
  }
  return total;
}

// The key must include its colon. atol then skips the blanks and stops at the unit, so "VmRSS:
// 5120 kB" gives 5120. A key that is not found gives 0.
long status_kb(const char* key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
  }
  return 0;
}

// The condition is tested before the first sleep, so one that already holds returns at once. It is
// called about every 10 ms and may keep state between calls, as the final count in run does.
bool wait_until(const std::function<bool()>& condition, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Returns 0 when the counts of sent and taken records match, 1 when they differ and 2 when the
// setup fails. The two modes are set up in opposite order: in mode 1 the boxes come first because
// the configuration names their ports, in mode 2 the library comes first because the boxes need
// its port.
int run(int mode, int seconds) {
  const fs::path dir = fs::temp_directory_path() / ("tavolink_load_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const long rss_before = status_kb("VmRSS:");

  Simulator sim;
  auto instance = std::make_unique<Instance>();
  std::string ini =
      "[General]\nHeartTimeoutMs=30000\n[LocalIP]\nIP=127.0.0.1\nPort=0\n"
      "PortLargeData=0\n[Network]\nConnMode=" +
      std::to_string(mode) + "\nCount=" + std::to_string(kBoxes) + "\n";
  std::vector<BoxConfig> boxes(kBoxes);
  for (int b = 0; b < kBoxes; ++b) {
    boxes[b].channel_types.assign(kChannels, 3);
    // Port 0 leaves the choice to the system; in mode 1 the port actually given is read back for
    // the configuration below.
    boxes[b].control_port = 0;
    boxes[b].serial = "LOAD-" + std::to_string(b + 1);
  }
  if (mode == 1) {
    for (int b = 0; b < kBoxes; ++b) {
      if (sim.add_box(boxes[b])) return 2;
    }
  }
  for (int b = 0; b < kBoxes; ++b) {
    const std::string n = std::to_string(b + 1);
    if (mode == 1) {
      ini += "IP" + n + "=" + sim.box(b).control_endpoint().address_text() + "\nPort" + n + "=" +
             std::to_string(sim.box(b).control_endpoint().port) + "\n";
    }
    // The 32 in this text must agree with kChannels, which sets how many lines each simulated box
    // has.
    ini += "Serial" + n + "=" + boxes[b].serial + "\nBoard" + n + "ChanCount=32\n";
  }
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // init is called.
  std::ofstream(dir / "tavo.ini") << ini;
  instance->set_cfgfile((dir / "tavo.ini").c_str());
  const long rss_before_init = status_kb("VmRSS:");
  if (instance->init(0, 1005) != 0) {
    std::fprintf(stderr, "tq_init failed\n");
    return 2;
  }
  const long library_kb = status_kb("VmRSS:") - rss_before_init;
  if (mode == 2) {
    // 0x7f000001 is 127.0.0.1. The configuration asks for port 0, so the real port is known only
    // after init, and the first board's port serves for all boxes because they share one socket.
    const kelvane::platform::Endpoint pc{
        0x7f000001, static_cast<std::uint16_t>(instance->tables().boards[0].local_port)};
    for (int b = 0; b < kBoxes; ++b) {
      boxes[b].connection_mode = 2;
      boxes[b].pc = pc;
      boxes[b].connect_request_ms = 100;
      if (sim.add_box(boxes[b])) return 2;
    }
  }
  for (int b = 0; b < kBoxes; ++b)
    sim.box(b).set_voice(-1, VoiceSource::tone(440));
  sim.start();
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
  for (int c = 0; c < kBoxes * kChannels; ++c)
    instance->box_commands().stream_on(c);
  // The result is not checked. A channel that starts late only sends fewer records, and the loss
  // is taken from what was really sent.
  wait_until(
      [&] {
        for (int b = 0; b < kBoxes; ++b)
          for (int c = 0; c < kChannels; ++c)
            if (!sim.box(b).streaming(c)) return false;
        return true;
      },
      10s);

  // Both totals count from the start of the streams, not from the start of the timed window, so
  // the printed records exceed what the printed seconds alone would give.
  auto sent_total = [&] {
    std::uint64_t n = 0;
    for (int b = 0; b < kBoxes; ++b)
      for (int c = 0; c < kChannels; ++c)
        n += sim.box(b).voice_records_sent(c);
    return n;
  };
  auto taken_total = [&] {
    std::uint64_t n = 0;
    for (int c = 0; c < kBoxes * kChannels; ++c)
      n += instance->link().voice_records(c);
    return n;
  };

  const double cpu_before = library_cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  // The measured time is used for the CPU share because a sleep may last longer than asked.
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Read before the streams are turned off, so the stop commands and the wait for late records do
  // not count.
  const double cpu = library_cpu_seconds() - cpu_before;

  // Streams off, then whatever is on the way arrives before the count.
  for (int c = 0; c < kBoxes * kChannels; ++c)
    instance->box_commands().stream_off(c);
  wait_until(
      [&] {
        for (int b = 0; b < kBoxes; ++b)
          for (int c = 0; c < kChannels; ++c)
            if (sim.box(b).streaming(c)) return false;
        return true;
      },
      10s);
  std::uint64_t taken = taken_total();
  // Done when two readings about 10 ms apart agree and nothing sent is outstanding. If records
  // were lost, the second part cannot become true and the wait runs its full 2 seconds.
  wait_until(
      [&] {
        const std::uint64_t now = taken_total();
        const bool settled = now == taken;
        taken = now;
        return settled && now >= sent_total();
      },
      2s);
  const std::uint64_t sent = sent_total();
  taken = taken_total();
  // VmHWM is the peak since the process began, so the figure for mode 2 also includes the run of
  // mode 1.
  const long peak = status_kb("VmHWM:");
  const long rss = status_kb("VmRSS:");

  std::printf(
      "mode %d: %d channels, %.1f s: records sent %llu, taken in %llu, lost %lld; "
      "library CPU %.1f%% of one core; tq_init took %ld kB; process peak RSS %ld kB "
      "(simulator included; %ld kB before, %ld kB while streaming)\n",
      mode, kBoxes * kChannels, elapsed, static_cast<unsigned long long>(sent),
      static_cast<unsigned long long>(taken),
      static_cast<long long>(sent) - static_cast<long long>(taken), 100.0 * cpu / elapsed,
      library_kb, peak, rss_before, rss);
  instance->release();
  sim.stop();
  fs::remove_all(dir);
  return sent == taken ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and is raised to 1, so the measured window is never
  // empty.
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  // Mode 2 runs even if mode 1 failed; the exit code is that of the first mode that did not return
  // 0.
  const int r1 = run(1, seconds);
  const int r2 = run(2, seconds);
  return r1 != 0 ? r1 : r2;
}
