// Recordings of what simulated boxes stream over UDP on 127/8, through the
// box link and the recording engine together; the files are read back by
// libsndfile, not by our own reader.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "boxsim/simulator.h"
#include "boxsim/voice_source.h"
#include "link_harness.h"

namespace kelvane::tavolink {
namespace {

using namespace std::chrono_literals;
using boxsim::Box;
using boxsim::Simulator;
using testing_support::LinkHarness;
using testing_support::mode1_config;
using testing_support::quiet_box;
namespace wire = boxsim::wire;

constexpr std::size_t kRecord = 160;
// A 4 s loop: a record's place in it is unique, so a gap or a repeat shows.
constexpr std::size_t kLoop = 32000;

// A chirp from 300 Hz to 3 kHz at about -20 dBFS, as box A-law bytes.
std::vector<std::uint8_t> chirp() {
  std::vector<std::uint8_t> v(kLoop);
  double phase = 0;
  for (std::size_t i = 0; i < kLoop; ++i) {
    const double hz = 300.0 + 2700.0 * static_cast<double>(i) / kLoop;
    phase += 2 * M_PI * hz / 8000;
    v[i] = boxsim::box_alaw(static_cast<std::int16_t>(3000 * std::sin(phase)));
  }
  return v;
}

// What a standard decoder hears in a file that holds the box's bytes: the
// box's sign bit is the other way round.
std::vector<double> as_alaw_file(const std::vector<std::uint8_t>& alaw) {
  std::vector<double> out(alaw.size());
  for (std::size_t i = 0; i < alaw.size(); ++i)
    out[i] = -static_cast<double>(boxsim::box_alaw_decode(alaw[i]));
  return out;
}

// What a re-encoded recording carries before its codec: the decoded voice
// through the fixed filter (whose history runs on round the loop).
std::vector<double> filtered(const std::vector<std::uint8_t>& alaw) {
  const std::size_t n = alaw.size();
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double x0 = boxsim::box_alaw_decode(alaw[i]);
    const double x1 = boxsim::box_alaw_decode(alaw[(i + n - 1) % n]);
    const double x2 = boxsim::box_alaw_decode(alaw[(i + n - 2) % n]);
    out[i] = std::clamp(2.0 * x0 - 1.41421 * x1 + 0.5 * x2, -32768.0, 32767.0);
  }
  return out;
}

struct Decoded {
  int format = 0;  // SF_FORMAT_ subtype
  std::vector<double> samples;
};

Decoded read_with_sndfile(const std::string& path) {
  Decoded d;
  SF_INFO info{};
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  if (sf == nullptr) {
    ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
    return d;
  }
  EXPECT_EQ(info.samplerate, 8000);
  EXPECT_EQ(info.channels, 1);
  d.format = info.format & SF_FORMAT_SUBMASK;
  std::vector<short> s(static_cast<std::size_t>(info.frames));
  EXPECT_EQ(sf_read_short(sf, s.data(), info.frames), info.frames);
  sf_close(sf);
  d.samples.assign(s.begin(), s.end());
  return d;
}

// Signal-to-error ratio in dB of `got` against the loop from `offset`.
double snr_db(const std::vector<double>& got, std::size_t from, std::size_t count,
              const std::vector<double>& loop, std::size_t offset) {
  double signal = 1e-9;
  double error = 1e-9;
  for (std::size_t i = from; i < from + count && i < got.size(); ++i) {
    const double want = loop[(offset + i) % loop.size()];
    signal += want * want;
    error += (got[i] - want) * (got[i] - want);
  }
  return 10 * std::log10(signal / error);
}

// Where in the loop a recording starts: it starts with a whole record. The
// first two samples are skipped, as the filter's history comes from before.
std::optional<std::size_t> find_start(const std::vector<double>& got,
                                      const std::vector<double>& loop) {
  std::optional<std::size_t> best;
  double best_snr = -1e9;
  for (std::size_t offset = 0; offset < loop.size(); offset += kRecord) {
    const double snr = snr_db(got, 2, 1600, loop, offset);
    if (snr > best_snr) {
      best_snr = snr;
      best = offset;
    }
  }
  return best;
}

// The lowest signal-to-error ratio over the recording's 20 ms windows: a gap,
// a repeat or a foreign record in the file brings it far down.
double worst_window_db(const std::vector<double>& got, const std::vector<double>& loop,
                       std::size_t offset) {
  double worst = 1e9;
  for (std::size_t from = 2; from + kRecord <= got.size(); from += kRecord)
    worst = std::min(worst, snr_db(got, from, kRecord, loop, offset));
  return worst;
}

std::size_t count_commands(const Box& box, std::uint8_t command, int channel) {
  std::size_t n = 0;
  for (const auto& r : box.received()) {
    n += r.command && r.command->command == command && r.command->channel == channel ? 1 : 0;
  }
  return n;
}

class RecordLink : public ::testing::Test {
 protected:
  void start(std::vector<int> types = {3, 3}) {
    ASSERT_FALSE(sim.add_box(quiet_box(std::move(types))));
    box().set_voice(-1, boxsim::VoiceSource::alaw(signal));
    ASSERT_FALSE(sim.start());
    ASSERT_EQ(h.init(mode1_config(sim)), 0);
    for (int c = 0; c < h.instance.tables().channel_count; ++c)
      h.instance.open(c);
    ASSERT_TRUE(h.wait_event(TQEV_NETDEV_CONNECTED, 0));
    ASSERT_TRUE(box().wait_logged_in(true, 2s));
  }
  Box& box() { return sim.box(0); }
  RecordingEngine& engine() { return h.instance.recording(); }
  std::uint64_t records(int channel) { return h.instance.link().voice_records(channel); }
  bool records_reach(int channel, std::uint64_t n) {
    return LinkHarness::eventually([&] { return records(channel) >= n; });
  }
  std::string file(const std::string& name) { return (h.dir / name).string(); }
  int link_state() { return h.instance.tables().boards[0].link_state; }

  const std::vector<std::uint8_t> signal = chirp();
  Simulator sim;
  LinkHarness h;
};

TEST_F(RecordLink, FilesHoldAnUnbrokenRunOfWhatTheBoxStreamed) {
  struct Case {
    int code;
    int sf_format;
    std::string name;
    std::vector<double> loop;
    double min_db;  // per 20 ms window
  };
  const Case cases[] = {
      {TQ_RECFMT_ALAW, SF_FORMAT_ALAW, "alaw.wav", as_alaw_file(signal), 100},  // exact
      {TQ_RECFMT_MSADPCM, SF_FORMAT_MS_ADPCM, "adpcm.wav", filtered(signal), 12},
  };
  start();
  // Recordings start as the calls are answered.
  for (int c = 0; c < 2; ++c) {
    box().run(c, boxsim::Script().off_hook());
    ASSERT_TRUE(h.wait_event(TQEV_MONITOR_OFFHOOK, c));
    ASSERT_EQ(engine().record_file(c, file(cases[c].name).c_str(), cases[c].code, true, true), 0);
    EXPECT_TRUE(box().wait_for_command(wire::pc::kStreamOn, 2s, c));
  }
  ASSERT_TRUE(records_reach(0, 60));
  ASSERT_TRUE(records_reach(1, 60));

  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(cases[c].name);
    // Nothing switched the stream off while the channel was recorded.
    EXPECT_EQ(count_commands(box(), wire::pc::kStreamOff, c), 0u);
    EXPECT_TRUE(box().streaming(c));
    const std::size_t from = box().received_count();
    const std::uint64_t before_stop = records(c);
    ASSERT_EQ(engine().terminate_sync(c), 0);
    const auto end = h.wait_event(TQEV_RECORDEND, c);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->param, 0);
    EXPECT_TRUE(box().wait_for_command(wire::pc::kStreamOff, 2s, c, from));
    EXPECT_TRUE(box().wait_streaming(c, false, 2s));
    EXPECT_EQ(count_commands(box(), wire::pc::kStreamOff, c), 1u);

    const Decoded d = read_with_sndfile(file(cases[c].name));
    EXPECT_EQ(d.format, cases[c].sf_format);
    // Every record taken in before the stop, but the piece of a chunk it cut
    // (and one record still on its way to the FIFO).
    EXPECT_GE(d.samples.size() + 500 + kRecord, before_stop * kRecord);
    EXPECT_LE(d.samples.size(), records(c) * kRecord);
    const auto offset = find_start(d.samples, cases[c].loop);
    ASSERT_TRUE(offset);
    EXPECT_GE(worst_window_db(d.samples, cases[c].loop, *offset), cases[c].min_db);
  }
}

TEST_F(RecordLink, NewLoginAsksAgainForTheRecordedStreamOnly) {
  start();
  ASSERT_EQ(engine().record_file(0, file("relogin.wav").c_str(), TQ_RECFMT_ALAW, true, true), 0);
  ASSERT_TRUE(box().wait_for_command(wire::pc::kStreamOn, 2s, 0));
  ASSERT_TRUE(records_reach(0, 25));

  // The box is lost: heart timeout, logout unanswered, back to idle.
  box().lose();
  h.advance(30000);
  ASSERT_TRUE(h.wait_event(TQEV_NETDEV_DISCCONN, 0));
  ASSERT_TRUE(LinkHarness::eventually([&] { return link_state() == kLinkLogoutSent; }));
  h.advance(8001);
  ASSERT_TRUE(LinkHarness::eventually([&] { return link_state() == kLinkIdle; }));
  const std::uint64_t while_lost = records(0);
  EXPECT_EQ(engine().state(0), 2);

  box().come_back();
  h.forget();
  const std::size_t from = box().received_count();
  h.advance(8001);
  ASSERT_TRUE(h.wait_event(TQEV_NETDEV_CONNECTED, 0));
  EXPECT_TRUE(box().wait_for_command(wire::pc::kStreamOn, 2s, 0, from));
  // The large-data address follows the stream commands of the login.
  ASSERT_TRUE(box().wait_for_command(wire::pc::kLargeDataAddress, 2s, -1, from));
  EXPECT_FALSE(box().wait_for_command(wire::pc::kStreamOn, 0ms, 1, from));
  EXPECT_FALSE(box().streaming(1));
  ASSERT_TRUE(records_reach(0, while_lost + 25));

  const std::uint64_t before_stop = records(0);
  ASSERT_EQ(engine().terminate_sync(0), 0);
  const Decoded d = read_with_sndfile(file("relogin.wav"));
  EXPECT_GE(d.samples.size() + 320 + kRecord, before_stop * kRecord);
  // The box went on from where it was: one unbroken run in the same file.
  const std::vector<double> loop = as_alaw_file(signal);
  const auto offset = find_start(d.samples, loop);
  ASSERT_TRUE(offset);
  EXPECT_GE(worst_window_db(d.samples, loop, *offset), 100);
}

// A mobile channel's recording ends with its box; the record line beside it
// records on. Both ways a box goes: it drops the link (receive thread) or it
// stops answering (supervisor).
TEST(RecordLinkOffline, MobileRecordingEndsWithItsBox) {
  for (const bool drop : {true, false}) {
    SCOPED_TRACE(drop ? "link dropped" : "heart timeout");
    Simulator sim;
    ASSERT_FALSE(sim.add_box(quiet_box({5, 3})));
    ASSERT_FALSE(sim.start());
    LinkHarness h;
    ASSERT_EQ(h.init(mode1_config(sim)), 0);
    h.instance.open(0);
    h.instance.open(1);
    Box& box = sim.box(0);
    // The status block answering the first status request brings the
    // mobile line out of "unavailable".
    ASSERT_TRUE(LinkHarness::eventually(
        [&] { return h.instance.tables().channels[0].line_state == TQ_CST_IDLE; }));
    RecordingEngine& engine = h.instance.recording();
    for (int c = 0; c < 2; ++c) {
      const std::string path = (h.dir / ("ch" + std::to_string(c) + ".wav")).string();
      ASSERT_EQ(engine.record_file(c, path.c_str(), TQ_RECFMT_ALAW, true, true), 0);
      ASSERT_TRUE(box.wait_streaming(c, true, 2s));
    }

    if (drop) {
      box.drop_link();
    } else {
      box.lose();
      h.advance(30000);
    }
    const auto end = h.wait_event(TQEV_RECORDEND, 0);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->param, 0);
    EXPECT_TRUE(h.wait_event(TQEV_UNAVAILABLE, 0));
    EXPECT_TRUE(h.wait_event(TQEV_MONITOR_OFFLINE, 1));
    EXPECT_EQ(engine.state(0), 0);
    EXPECT_EQ(engine.state(1), 2);
    // The link carries on: the supervisor logs out of the box.
    EXPECT_TRUE(LinkHarness::eventually(
        [&] { return h.instance.tables().boards[0].link_state == kLinkLogoutSent; }));
    if (drop) {
      EXPECT_TRUE(box.wait_for_command(wire::pc::kLogout, 2s));
    }
    EXPECT_EQ(engine.terminate_sync(1), 0);
    EXPECT_TRUE(h.wait_event(TQEV_RECORDEND, 1));
    EXPECT_EQ(h.count(TQEV_RECORDEND), 2);
  }
}

TEST_F(RecordLink, StreamOnIsRepeatedWhileTheBoxSendsNoVoice) {
  start();
  // The box's voice comes from an address the link does not take.
  box().send_from_wrong_address(true);
  const platform::Tick t0 = h.clock.tick();
  ASSERT_EQ(engine().record_file(0, file("silent.wav").c_str(), TQ_RECFMT_ALAW, true, true), 0);
  ASSERT_TRUE(box().wait_for_command(wire::pc::kStreamOn, 2s, 0));
  EXPECT_TRUE(box().wait_streaming(0, true, 2s));
  const channel_entry& ch = h.instance.tables().channels[0];

  // Each step: advance, then wait for what that tick sends. A heartbeat
  // (due every 500 ms) shows that the supervisor ran at the new tick;
  // commands reach the box in the order they were queued.
  const auto half_second = [&] {
    const std::size_t from = box().received_count();
    h.advance(500);
    ASSERT_TRUE(box().wait_for_command(wire::pc::kHeartbeat, 2s, -1, from));
  };
  const auto resend_at = [&](std::uint32_t at_ms, int retries) {
    const std::size_t from = box().received_count();
    h.advance(1);
    ASSERT_TRUE(box().wait_for_command(wire::pc::kStreamOn, 2s, 0, from));
    EXPECT_EQ(ch.watchdog_tick.load(), t0 + at_ms);
    EXPECT_EQ(ch.watchdog_retries.load(), retries);
  };
  half_second();
  half_second();  // 1000 ms: not yet
  resend_at(1001, 1);
  half_second();
  half_second();  // 2001 ms: 1000 ms after the last
  resend_at(2002, 2);
  half_second();
  half_second();
  resend_at(3003, 3);
  for (int i = 0; i < 8; ++i)
    half_second();
  EXPECT_EQ(count_commands(box(), wire::pc::kStreamOn, 0), 4u);
  EXPECT_EQ(ch.watchdog_retries.load(), 3);

  ASSERT_EQ(engine().terminate_sync(0), 0);
  const Decoded d = read_with_sndfile(file("silent.wav"));
  EXPECT_TRUE(d.samples.empty());
}

}  // namespace
}  // namespace kelvane::tavolink
