/*
 * Checks access to the channel and board tables of CoreState by index and from a second thread.
 * Updates run a function on a row in the used range, and CopyChannel hands out a copy, so readers
 * need not hold on to the table. A further test covers the name shown for a channel.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "temp_home.h"

namespace kelvane::core {
namespace {

using testing::TempHome;

// home_ is declared first because the members after it are built from its path.
class TablesTest : public ::testing::Test {
 protected:
  TablesTest() : secrets_(home_.path() / "secret.key"), state_(home_.path(), secrets_, clock_) {}
  TempHome home_;
  platform::ManualClock clock_;
  platform::SecretBox secrets_;
  CoreState state_;
};

TEST_F(TablesTest, IndexesOutsideTheUsedRangeNeverTouchTheTables) {
  // With four channels in use, index 4 is the first refused, although that row exists in the table
  // and is inspected below.
  state_.ChannelTable.ChannelCount = 4;
  state_.BoardTable.BoardCount = 1;
  for (int index : {-1, 4, kMaxChannels, 100000})
    EXPECT_FALSE(state_.UpdateChannel(index, [](AChanInfo& ch) { ch.Rings = 9; })) << index;
  EXPECT_FALSE(state_.UpdateBoard(1, [](ABoardInfo& b) { b.Connected = true; }));
  EXPECT_FALSE(state_.CopyChannel(4));
  EXPECT_EQ(state_.ChannelTable.rows[4].Rings, 0);
  EXPECT_FALSE(state_.ChannelTable.rows[4].Opened);
  EXPECT_FALSE(state_.BoardTable.rows[1].Connected);

  EXPECT_TRUE(state_.UpdateChannel(3, [](AChanInfo& ch) { ch.Rings = 2; }));
  EXPECT_EQ(state_.CopyChannel(3)->Rings, 2);
}

TEST_F(TablesTest, ChannelsWithoutALineNameAreNamedByNumber) {
  ALineProInfo line;
  // The index counts from 0 but the name from 1, so index 2 gives 3.
  EXPECT_EQ(ChannelDisplayName(line, 2, "通道%d"), "通道3");
  line.LineName = "Front desk";
  EXPECT_EQ(ChannelDisplayName(line, 2, "通道%d"), "Front desk");
}

TEST_F(TablesTest, ReadersOnOtherThreadsSeeWholeUpdates) {
  state_.ChannelTable.ChannelCount = 1;
  // Consistent before the reader starts: only a torn update may differ.
  state_.UpdateChannel(0, [](AChanInfo& ch) { ch.CallerID = std::to_string(ch.Rings); });
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      const AChanInfo ch = *state_.CopyChannel(0);
      if (ch.CallerID != std::to_string(ch.Rings)) ++torn;
    }
  });
  for (int i = 1; i <= 2000; ++i) {
    state_.UpdateChannel(0, [i](AChanInfo& ch) {
      // The two fields are written one after the other; a copy taken in between would hold, say,
      // Rings 5 with CallerID "4".
      ch.Rings = i;
      ch.CallerID = std::to_string(i);
    });
  }
  // Must come before the join, or the reader would loop forever.
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
}  // namespace kelvane::core
