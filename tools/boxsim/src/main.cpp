// boxsim: simulated recording boxes on loopback addresses, until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "boxsim/random_calls.h"
#include "boxsim/simulator.h"

namespace {

using kelvane::boxsim::BoxConfig;
using kelvane::boxsim::CallPlan;
using kelvane::boxsim::RandomCalls;
using kelvane::boxsim::Range;
using kelvane::boxsim::Simulator;
using kelvane::boxsim::SimulatorOptions;
using kelvane::boxsim::VoiceSource;

// Printed to stdout for --help and to stderr after a usage error. The defaults in parentheses are
// typed by hand; those for boxes, address, channels and serial repeat the initial values at the
// top of main and must change together with them.
constexpr std::string_view kUsage =
    "usage: boxsim [options]\n"
    "  --boxes N          number of boxes (1)\n"
    "  --address A        first box's address; the next boxes count up (127.0.0.2)\n"
    "  --port P           control port of every box (6000); large data is on 7000\n"
    "  --channels N       channels per box, 1 to 32 (8)\n"
    "  --types T,T,...    channel types (3 recording, 1 trunk, 5 mobile, 6 speech)\n"
    "  --serial PREFIX    serial of box i is PREFIX followed by i from 1 (SIM)\n"
    "  --user U --password W   login the boxes accept (velko / velko)\n"
    "  --mode 2 --pc A:P  boxes ask the PC at A:P to connect\n"
    "  --tone HZ          stream a tone (default: silence)\n"
    "  --wave FILE        stream a wave file of 8000 samples per second\n"
    "  --pack N           voice records per datagram, 1 to 8 (8)\n"
    "  --calls            every line rings, is answered, talks (the tone or wave, else\n"
    "                     a 440 Hz tone) and hangs up, over and over, at random\n"
    "  --call-every S-S   seconds between two calls of a line (5-30); a line's first\n"
    "                     call comes within the shorter gap\n"
    "  --call-length S-S  seconds of talk (5-60)\n"
    "  --seed N           the same seed gives the same calls (default: random)\n"
    "  --help             this text\n"
    "  --version          name and version\n";

// Exit status 2 marks a bad command line, while failures at run time return 1 from main. Because
// it never returns, to_int needs no return after its catch block, and callers may use an optional
// straight after testing it.
[[noreturn]] void usage_error(std::string_view what) {
  std::cerr << "boxsim: " << what << "\n" << kUsage;
  std::exit(2);
}

// std::stoi throws both for text that does not begin with a number and for a value that does not
// fit an int; either one ends in usage_error.
int to_int(std::string_view text) {
  try {
    return std::stoi(std::string(text));
  } catch (...) {
    usage_error("not a number: " + std::string(text));
  }
}

std::uint32_t to_seed(std::string_view text) {
  const std::string digits(text);
  // The digit test refuses signs and blanks, which std::stoull would accept. The length test comes
  // before the conversion, so std::stoull cannot throw: 4294967295 has ten digits and passes,
  // 4294967296 is refused by the comparison.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
      digits.size() > 10 || std::stoull(digits) > 0xffffffffULL)
    usage_error("bad seed: " + digits);
  return static_cast<std::uint32_t>(std::stoull(digits));
}

// "A-B" or "A" seconds, as milliseconds.
Range to_ms_range(std::string_view text) {
  // Without a dash the first substr takes the whole text and both ends are equal, so "5" gives
  // {5000, 5000} and "5-30" gives {5000, 30000}. A leading dash leaves the lower end empty, which
  // to_int refuses.
  const auto dash = text.find('-');
  const int low = to_int(text.substr(0, dash));
  const int high = dash == std::string_view::npos ? low : to_int(text.substr(dash + 1));
  // The limit of 86400 seconds, one day, also keeps the product with 1000 well inside an int.
  if (low < 0 || high < low || high > 86400) usage_error("bad range: " + std::string(text));
  return {low * 1000, high * 1000};
}

kelvane::platform::Endpoint to_endpoint(std::string_view text) {
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) usage_error("expected A:P, got " + std::string(text));
  const auto address = kelvane::platform::parse_ipv4(text.substr(0, colon));
  if (!address) usage_error("bad address: " + std::string(text));
  return {*address, static_cast<std::uint16_t>(to_int(text.substr(colon + 1)))};
}

}  // namespace

// Returns 0 after a signal and for --help or --version, and 1 when the wave file, a box or the
// start of the simulator fails.
int main(int argc, char** argv) {
  int boxes = 1;
  std::string address = "127.0.0.2";
  BoxConfig base;
  int channels = 8;
  std::vector<int> types;
  std::string serial = "SIM";
  int tone = 0;
  std::string wave;
  SimulatorOptions options;
  bool calls = false;
  CallPlan plan;
  std::optional<std::uint32_t> seed;

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Moves i on to the value, so the loop's own increment then skips it. The next argument is
    // taken whatever it looks like, even if it begins with dashes.
    auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) usage_error("missing value for " + std::string(arg));
      return argv[++i];
    };
    if (arg == "--boxes") {
      boxes = to_int(value());
    } else if (arg == "--address") {
      address = value();
    } else if (arg == "--port") {
      base.control_port = static_cast<std::uint16_t>(to_int(value()));
    } else if (arg == "--channels") {
      channels = to_int(value());
    } else if (arg == "--types") {
      // Repeated --types options add to one list. An empty item, as in "3,,5", reaches to_int and
      // is refused.
      std::stringstream list{std::string(value())};
      for (std::string t; std::getline(list, t, ',');)
        types.push_back(to_int(t));
    } else if (arg == "--serial") {
      serial = value();
    } else if (arg == "--user") {
      base.user = value();
    } else if (arg == "--password") {
      base.password = value();
    } else if (arg == "--mode") {
      base.connection_mode = to_int(value());
    } else if (arg == "--pc") {
      base.pc = to_endpoint(value());
    } else if (arg == "--tone") {
      tone = to_int(value());
    } else if (arg == "--wave") {
      wave = value();
    } else if (arg == "--pack") {
      options.voice_records_per_datagram = to_int(value());
    } else if (arg == "--calls") {
      calls = true;
    } else if (arg == "--call-every") {
      plan.pause_ms = to_ms_range(value());
    } else if (arg == "--call-length") {
      plan.talk_ms = to_ms_range(value());
    } else if (arg == "--seed") {
      seed = to_seed(value());
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--version") {
      std::cout << "boxsim " << KELVANE_VERSION << "\n";
      return 0;
    } else {
      usage_error("unknown option " + std::string(arg));
    }
  }
  // Checked only after the loop, so the options may come in any order.
  if (boxes < 1 || channels < 1 || channels > 32) usage_error("bad box or channel count");
  if (base.connection_mode == 2 && base.pc.port == 0) usage_error("--mode 2 needs --pc");
  const auto first = kelvane::platform::parse_ipv4(address);
  if (!first) usage_error("bad address: " + address);
  // The list ends up with exactly one type per channel: a short one is filled up with 3 and a long
  // one is cut. With --channels 4, "1,5" becomes 1, 5, 3, 3.
  if (types.empty()) types.assign(static_cast<std::size_t>(channels), 3);
  types.resize(static_cast<std::size_t>(channels), 3);

  VoiceSource source;
  // A wave file wins over a tone, and both win over the 440 Hz that --calls falls back to. If none
  // applies, source keeps its default, silence.
  if (!wave.empty()) {
    std::error_code error;
    source = VoiceSource::wave_file(wave, error);
    if (error) {
      std::cerr << "boxsim: cannot read " << wave << ": " << error.message() << "\n";
      return 1;
    }
  } else if (tone > 0) {
    source = VoiceSource::tone(tone);
  } else if (calls) {
    source = VoiceSource::tone(440);
  }

  // Signals are taken by sigwait below, not by the simulator's threads.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // New threads inherit this mask, so it must be set before sim.start() and random_calls.start();
  // in a thread with the signals unblocked, SIGINT would end the process at once. A signal that
  // arrives during setup stays pending until sigwait.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  Simulator sim(options);
  for (int b = 0; b < boxes; ++b) {
    BoxConfig config = base;
    config.address =
        kelvane::platform::Endpoint{*first + static_cast<std::uint32_t>(b), 0}.address_text();
    config.channel_types = types;
    config.serial = serial + std::to_string(b + 1);
    if (auto error = sim.add_box(config)) {
      std::cerr << "boxsim: box " << b + 1 << " at " << config.address << ":" << config.control_port
                << ": " << error.message() << "\n";
      return 1;
    }
    sim.box(static_cast<std::size_t>(b)).set_voice(-1, source);
    // Read back from the box because add_box works on its own copy of config: with --port 0 the
    // system picks the port and config here still says 0.
    const auto at = sim.box(static_cast<std::size_t>(b)).control_endpoint();
    std::cout << "box " << b + 1 << " " << at.address_text() << ":" << at.port << " serial "
              << config.serial << " channels " << channels << "\n";
  }
  if (auto error = sim.start()) {
    std::cerr << "boxsim: " << error.message() << "\n";
    return 1;
  }
  // With the default gap of 5-30 seconds each line draws its first pause from 0 to 5 seconds, so
  // the lines do not all ring together.
  plan.first_pause_ms = {0, plan.pause_ms.min};
  // The seed is printed below, so that a random run can be repeated with --seed.
  plan.seed = seed.value_or(std::random_device{}());
  // Holds a reference to sim, and is therefore declared after it and destroyed before it.
  RandomCalls random_calls(sim, plan);
  if (calls) {
    random_calls.start();
    std::cout << "random calls: every " << plan.pause_ms.min / 1000 << "-"
              << plan.pause_ms.max / 1000 << " s, " << plan.talk_ms.min / 1000 << "-"
              << plan.talk_ms.max / 1000 << " s long, seed " << plan.seed << "\n";
  }
  // sigwait may block for hours, and a program reading this output through a pipe would otherwise
  // not see the lines until exit.
  std::cout.flush();
  int signal = 0;
  sigwait(&signals, &signal);
  // Stopped first, so that no new scripts are handed to the boxes while the simulator shuts down.
  random_calls.stop();
  sim.stop();
  return 0;
}
