// Random calls on the simulated boxes, as the PC sees them: in the library
// and through the boxsim program's options.
#include "boxsim/random_calls.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boxsim/simulator.h"
#include "boxsim/voice_source.h"
#include "child_process.h"
#include "pc.h"

namespace kelvane::boxsim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The control commands the PC gets for `channel` until `count` of them came
// or the deadline passed.
std::vector<std::uint8_t> Commands(Pc& pc, int channel, std::size_t count,
                                   std::chrono::milliseconds timeout) {
  std::vector<std::uint8_t> out;
  const auto deadline = Clock::now() + timeout;
  while (out.size() < count && Clock::now() < deadline) {
    // Each wait gets only the time still left, because records of other channels take time too but
    // do not count.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const auto record = pc.next_control(left);
    if (!record) break;
    if (record->channel == channel && record->command != wire::box::kStatusReport)
      out.push_back(record->command);
  }
  return out;
}

TEST(RandomCallsTest, EveryLineCallsOverAndOver) {
  Simulator sim;
  BoxConfig config;
  config.channel_types = {3, 3};
  // Port 0 lets the system pick a free port, which control_endpoint then reports.
  config.control_port = 0;
  config.status_report_ms = 0;
  config.status_block_ms = 0;
  ASSERT_FALSE(sim.add_box(config));
  ASSERT_FALSE(sim.start());
  Pc pc;
  pc.login(sim.box(0).control_endpoint());
  ASSERT_TRUE(sim.box(0).wait_logged_in(true, 2s));

  CallPlan plan;
  plan.first_pause_ms = {0, 0};
  plan.pause_ms = {50, 100};
  plan.talk_ms = {100, 200};
  // One ring here and a single key below make every call give the same seven events; only the
  // pauses and talk times vary.
  plan.rings = {1, 1};
  plan.ring_on_ms = 50;
  plan.ring_off_ms = 50;
  plan.keys = "7";
  RandomCalls calls(sim, plan);
  calls.start();

  using namespace wire::box;
  const std::vector<std::uint8_t> call = {kRing,     kRingOff, kOffHook, kVoiceOn,
                                          kVoiceOff, kDtmf,    kOnHook};
  // Two calls in a row make 14 events, which shows that a line goes on after its first call.
  std::vector<std::uint8_t> two_calls = call;
  two_calls.insert(two_calls.end(), call.begin(), call.end());
  // Only channel 1 is compared, since the two lines run side by side and their events mix in the
  // socket.
  EXPECT_EQ(Commands(pc, 1, two_calls.size(), 10s), two_calls);
  calls.stop();
  const long long made = calls.calls_made();
  EXPECT_GE(made, 4);
  // A call under way may still finish after stop; once both scripts are done, an unchanged count
  // shows that no new one began.
  EXPECT_TRUE(sim.box(0).wait_script_done(0, 5s));
  EXPECT_TRUE(sim.box(0).wait_script_done(1, 5s));
  EXPECT_EQ(calls.calls_made(), made);
}

// A loopback address of its own, so that parallel tests do not meet.
std::string SomeLoopbackAddress() {
  // Three random bytes give 254 * 254 * 254, about 16 million, addresses; 0 and 255 are left out.
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> byte(1, 254);
  return "127." + std::to_string(byte(random)) + "." + std::to_string(byte(random)) + "." +
         std::to_string(byte(random));
}

// "box 1 A:P serial ..." gives A:P.
std::optional<platform::Endpoint> BoxEndpoint(const std::string& line) {
  const auto start = line.find(' ', 4);
  const auto end = line.find(' ', start + 1);
  if (line.rfind("box 1 ", 0) != 0 || end == std::string::npos) return std::nullopt;
  const std::string text = line.substr(start + 1, end - start - 1);
  const auto colon = text.find(':');
  const auto address = platform::parse_ipv4(text.substr(0, colon));
  if (colon == std::string::npos || !address) return std::nullopt;
  return platform::Endpoint{*address,
                            static_cast<std::uint16_t>(std::stoi(text.substr(colon + 1)))};
}

TEST(RandomCallsProgramTest, TheProgramsLinesRingAnswerTalkAndHangUp) {
  testing::ChildProcess boxsim(
      BOXSIM_PROGRAM, {"--address", SomeLoopbackAddress(), "--port", "0", "--channels", "2",
                       "--calls", "--call-every", "0-1", "--call-length", "1-2", "--seed", "5"});
  ASSERT_TRUE(boxsim.started());
  // With port 0 the real port is known only from the program's first line.
  const auto line = boxsim.read_line(10s);
  ASSERT_TRUE(line) << boxsim.err();
  const auto box = BoxEndpoint(*line);
  ASSERT_TRUE(box) << *line;
  const auto plan = boxsim.read_line(10s);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->rfind("random calls: every 0-1 s, 1-2 s long, seed 5", 0), 0u) << *plan;

  Pc pc;
  // The heart timeout is 30 s against one heartbeat a second, so a stall of a few seconds in the
  // loop does not cost the login.
  pc.login(*box, "velko", "velko", 30000);
  // param1 names the port for the audio; the PC's own port brings voice and events into the same
  // queue.
  pc.command(*box, wire::pc::kStreamOn, 0, pc.endpoint().port);
  // Within a few calls' time: every event of a whole call, and the talk's
  // audio (a tone when the program is given none).
  std::vector<std::uint8_t> seen;
  bool tone = false;
  const auto has = [&seen](std::uint8_t command) {
    return std::find(seen.begin(), seen.end(), command) != seen.end();
  };
  using namespace wire::box;
  const auto deadline = Clock::now() + 60s;
  auto next_heartbeat = Clock::now() + 1s;
  while (Clock::now() < deadline && !(tone && has(kRing) && has(kOffHook) && has(kVoiceOn) &&
                                      has(kVoiceOff) && has(kOnHook))) {
    if (Clock::now() >= next_heartbeat) {
      pc.command(*box, wire::pc::kHeartbeat);
      next_heartbeat += 1s;
    }
    // The short wait lets the loop come round to the heartbeat even when nothing arrives.
    const auto item = pc.next(200ms, true);
    if (!item) continue;
    if (item->control && item->control->channel == 0) seen.push_back(item->control->command);
    // The quietest codes decode to 8 or -8, so a sample above 1000 means real sound and not
    // silence.
    if (item->voice)
      tone = tone || std::any_of(item->voice->audio.begin(), item->voice->audio.end(),
                                 [](std::uint8_t code) { return box_alaw_decode(code) > 1000; });
  }
  EXPECT_TRUE(tone);
  EXPECT_TRUE(has(kRing));
  EXPECT_TRUE(has(kOffHook));
  EXPECT_TRUE(has(kVoiceOn));
  EXPECT_TRUE(has(kVoiceOff));
  EXPECT_TRUE(has(kOnHook));

  boxsim.terminate();
  EXPECT_EQ(boxsim.wait(10s), 0) << boxsim.err();
}

}  // namespace
}  // namespace kelvane::boxsim
