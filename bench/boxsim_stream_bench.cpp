// How fast the simulated boxes stream: 30 boxes of 32 channels (960 voice
// streams, 48,000 records per second) into one bare socket on 127.0.0.1, with
// 1 or 8 records per datagram. The baseline for the library's own load test.
#include <chrono>
#include <cstring>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include "boxsim/simulator.h"

namespace {

using namespace std::chrono_literals;
using kelvane::boxsim::BoxConfig;
using kelvane::boxsim::Simulator;
using kelvane::boxsim::SimulatorOptions;
using kelvane::boxsim::VoiceSource;
namespace wire = kelvane::boxsim::wire;
using kelvane::platform::Endpoint;
using kelvane::platform::UdpSocket;

// Measures how many voice records reach a single UDP socket and what that costs in CPU time. The
// benchmark sets up the boxes and the socket, starts the simulator, then logs in to each box and
// switches its channels on with commands sent from that same socket. It then counts records for
// three seconds, reading the CPU time just before and after, and takes the boxes' own totals once
// they have stopped.
double cpu_seconds() {
  rusage u{};
  // RUSAGE_SELF covers all threads of the process; system time is added to user time because
  // socket calls do much of their work in the kernel.
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void send(UdpSocket& pc, const wire::PcCommand& command, Endpoint to) {
  const auto bytes = wire::encode(command);
  (void)pc.send_to(std::as_bytes(std::span(bytes)), to);
}

void BM_Stream960Channels(benchmark::State& state) {
  SimulatorOptions options;
  options.voice_records_per_datagram = static_cast<int>(state.range(0));
  Simulator sim(options);
  for (int b = 0; b < 30; ++b) {
    BoxConfig config;
    config.channel_types.assign(32, 3);
    config.control_port = 0;
    if (sim.add_box(config)) {
      state.SkipWithError("no free loopback address");
      return;
    }
    sim.box(b).set_voice(-1, VoiceSource::tone(440));
  }
  UdpSocket pc;
  // Port 0 lets the system pick a free port, which the stream-on commands below pass to the boxes
  // in param1.
  if (pc.open({0x7f000001, 0})) {
    state.SkipWithError("cannot bind 127.0.0.1");
    return;
  }
  // Asks for 8 MiB, as the first boxes already stream while later ones are still logging in; the
  // system may grant less.
  int buffer_size = 8 << 20;
  setsockopt(pc.native_handle(), SOL_SOCKET, SO_RCVBUF, &buffer_size, sizeof buffer_size);
  (void)sim.start();
  for (std::size_t b = 0; b < sim.box_count(); ++b) {
    wire::PcCommand login;
    login.command = wire::pc::kLogin;
    login.param2 = 30000;
    std::memcpy(login.data.data(), "velko", 5);
    std::memcpy(login.data.data() + 16, "velko", 5);
    send(pc, login, sim.box(b).control_endpoint());
    // The stream-on commands wait for the box to report the login, for 2 s at most.
    sim.box(b).wait_logged_in(true, 2s);
    for (std::uint8_t ch = 0; ch < 32; ++ch) {
      wire::PcCommand on;
      on.command = wire::pc::kStreamOn;
      on.channel = ch;
      on.param1 = pc.local_endpoint().port;
      send(pc, on, sim.box(b).control_endpoint());
    }
  }

  std::array<std::byte, 2048> buffer{};
  std::uint64_t received = 0;
  const double cpu_before = cpu_seconds();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 3s) {
      const auto r = pc.receive(buffer, 100);
      if (r.status == UdpSocket::RecvStatus::kData) received += r.size / wire::kRecordSize;
    }
    state.SetIterationTime(3.0);
  }
  const double cpu = cpu_seconds() - cpu_before;
  sim.stop();
  std::uint64_t sent = 0;
  // These totals start at each channel's stream-on, before the timed window, so sent and received
  // do not cover the same span.
  for (std::size_t b = 0; b < sim.box_count(); ++b) {
    for (int ch = 0; ch < 32; ++ch)
      sent += sim.box(b).voice_records_sent(ch);
  }
  // Dividing by one window of 3 s relies on Iterations(1) below, since received adds up over
  // iterations; 144,000 records give 48,000 per second.
  state.counters["records_per_s"] = static_cast<double>(received) / 3.0;
  state.counters["sent"] = static_cast<double>(sent);
  state.counters["received"] = static_cast<double>(received);
  state.counters["cpu_s_per_s"] = cpu / 3.0;  // simulator and the receiving socket together
}
BENCHMARK(BM_Stream960Channels)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
