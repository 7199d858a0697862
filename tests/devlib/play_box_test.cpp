// File and list playback against a simulated box that paces the packets
// with its play requests, over UDP on 127/8.
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boxsim/simulator.h"
#include "link_harness.h"
#include "playback/play_engine.h"

namespace kelvane::tavolink {
namespace {

using namespace std::chrono_literals;
using boxsim::Box;
using boxsim::BoxConfig;
using boxsim::Simulator;
using testing_support::LinkHarness;
using testing_support::write_file;
namespace wire = boxsim::wire;

// Byte i is seed + 13 * i, cut to 8 bits; seed 7 gives 7, 20, 33. As 13 is odd, the pattern
// repeats only after 256 bytes, so swapped or shifted audio shows up in a comparison.
std::string bytes_of(std::size_t n, int seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>(seed + i * 13);
  return s;
}

class PlayBox : public ::testing::Test {
 protected:
  void SetUp() override {
    BoxConfig config;
    config.channel_types = {3, 3};
    config.status_report_ms = 0;
    config.status_block_ms = 0;
    // The simulator calls give back something that is false on success, hence ASSERT_FALSE.
    ASSERT_FALSE(sim.add_box(config));
    ASSERT_FALSE(sim.start());
    Box& b = box();
    // Built after the simulator has started, because the address and port are read from the box's
    // own endpoint.
    const std::string ini =
        "[General]\nHeartTimeoutMs=30000\n[LocalIP]\nIP=127.0.0.1\nPort=0\nPortLargeData=0\n"
        "[Network]\nConnMode=1\nCount=1\nIP1=" +
        b.control_endpoint().address_text() +
        "\nPort1=" + std::to_string(b.control_endpoint().port) + "\nBoard1ChanCount=2\n";
    ASSERT_EQ(h.init(ini), 0);
    h.instance.open(0);
    h.instance.open(1);
    // Tests begin only once the connection is reported and the box has received the large-data
    // address, so these set-up steps cannot mix with the playback commands.
    ASSERT_TRUE(h.wait_event(TQEV_NETDEV_CONNECTED, 0));
    ASSERT_TRUE(b.wait_for_command(wire::pc::kLargeDataAddress, 2s));
  }
  Box& box() { return sim.box(0); }
  PlayEngine& play() { return h.instance.play(); }
  std::string file(const std::string& name, const std::string& bytes) {
    write_file(h.dir / name, bytes);
    return (h.dir / name).string();
  }
  // The audio the box took on a channel, joined.
  std::string played(int channel) {
    std::string all;
    for (const auto& p : box().played(channel))
      all.append(p.begin(), p.end());
    return all;
  }

  Simulator sim;
  LinkHarness h;
};

TEST_F(PlayBox, AFileGoesOutInWholePacketsPaddedWithSilence) {
  const std::string audio = bytes_of(1000, 7);
  const std::string path = file("a.pcm", audio);
  // The refusals come first, while the channel is idle: a null path gives -2, a file that cannot
  // be found -4 and a channel that does not exist -1.
  EXPECT_EQ(play().play_file(0, nullptr, 0), -2);
  EXPECT_EQ(play().play_file(0, (h.dir / "none.pcm").c_str(), 0), -4);
  EXPECT_EQ(play().play_file(5, path.c_str(), 0), -1);
  ASSERT_EQ(play().play_file(0, path.c_str(), 3), 0);
  EXPECT_EQ(play().state(0), 1);
  // The first play is still running, so a second one on the same channel is refused with -3.
  EXPECT_EQ(play().play_file(0, path.c_str(), 0), -3);
  const auto on = box().wait_for_command(wire::pc::kPlayStart, 2s, 0);
  ASSERT_TRUE(on);
  // The third argument of play_file reaches the box as the first parameter of the start command.
  EXPECT_EQ(on->param1, 3);

  const auto end = h.wait_event(TQEV_PLAYEND, 0);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->param, 1);
  EXPECT_EQ(play().state(0), 0);
  EXPECT_TRUE(box().wait_for_command(wire::pc::kPlayStop, 2s, 0));
  // 1000 bytes need two packets of 512. The last is filled with 1024 - 1000 = 24 bytes of 0x55,
  // and no extra packet may follow.
  ASSERT_EQ(box().played(0).size(), 2u);
  EXPECT_EQ(played(0), audio + std::string(24, '\x55'));
  EXPECT_TRUE(box().played(1).empty());
}

TEST_F(PlayBox, AListPlaysInOrderAndAMissingFileEndsIt) {
  const std::string a = bytes_of(600, 1);
  const std::string b = bytes_of(100, 2);
  struct Case {
    std::vector<std::string> names;
    int reason;
    std::string heard;
  };
  // Each file is padded on its own: 600 bytes gain 424, and 100 bytes gain 412. In the second case
  // the missing file ends the list with reason 2, and the file after it is not heard.
  const std::vector<Case> cases = {
      {{file("a.pcm", a), file("b.pcm", b)},
       1,
       a + std::string(424, 0x55) + b + std::string(412, 0x55)},
      {{file("a.pcm", a), (h.dir / "gone.pcm").string(), file("b.pcm", b)},
       2,
       a + std::string(424, 0x55)},
  };
  for (const auto& c : cases) {
    tq_index_files list{};
    for (std::size_t i = 0; i < c.names.size(); ++i)
      std::snprintf(list.names[i], sizeof list.names[i], "%s", c.names[i].c_str());
    list.count = static_cast<int>(c.names.size());
    // The box keeps the audio of earlier cases, so each case compares only what was added after
    // this point.
    const std::size_t before = played(0).size();
    // Drops the events seen so far; otherwise the PLAYEND of the previous case could satisfy the
    // wait below.
    h.forget();
    ASSERT_EQ(play().play_list(0, &list, 0), 0);
    const auto end = h.wait_event(TQEV_PLAYEND, 0);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->param, c.reason);
    EXPECT_EQ(played(0).substr(before), c.heard);
  }
  tq_index_files empty{};
  EXPECT_EQ(play().play_list(0, &empty, 0), -2);
  EXPECT_EQ(play().play_list(0, nullptr, 0), -2);
}

TEST_F(PlayBox, TerminateStopsWithoutAnEventAndTheHeartbeatShowsThePlay) {
  // 200 packets are far more than the test waits for, so the play is still running when the
  // heartbeat is checked and terminate is called.
  const std::string path = file("long.pcm", bytes_of(512 * 200, 3));
  ASSERT_EQ(play().play_file(1, path.c_str(), 0), 0);
  ASSERT_TRUE(box().wait_played(1, 3, 2s));
  // Remembers how much the box has received, so that the wait below accepts only a heartbeat sent
  // after the play began.
  const std::size_t from = box().received_count();
  h.advance(600);
  const auto beat = box().wait_for_command(wire::pc::kHeartbeat, 2s, -1, from);
  ASSERT_TRUE(beat);
  EXPECT_EQ(beat->data[4], 0x01);  // the odd channel of the first pair

  EXPECT_EQ(play().terminate(1), 0);
  EXPECT_EQ(play().state(1), 0);
  EXPECT_TRUE(box().wait_for_command(wire::pc::kPlayStop, 2s, 1));
  // Handles what is still pending before counting, since a late PLAYEND would otherwise go
  // unnoticed.
  h.drain();
  EXPECT_EQ(h.count(TQEV_PLAYEND), 0);
}

}  // namespace
}  // namespace kelvane::tavolink
