/*
 * Pins down the limits of two bounded queues, a FIFO of 16-bit words and a ring of events, from a
 * single thread. Both refuse what does not fit instead of overwriting, and both give their
 * contents back in order.
 */
#include <array>
#include <cstdint>

#include <gtest/gtest.h>

#include "event_ring.h"
#include "word_fifo.h"

namespace kelvane::mendro {
namespace {

TEST(WordFifo, HoldsOneUnitLessThanItsCapacityAndWrapsInOrder) {
  WordFifo fifo(8);
  const std::array<std::uint16_t, 5> five{1, 2, 3, 4, 5};
  std::array<std::uint16_t, 3> three{};
  ASSERT_EQ(fifo.write(five), 0);
  ASSERT_EQ(fifo.read(three), 0);  // read moves past the middle, so the next write wraps
  EXPECT_EQ(three, (std::array<std::uint16_t, 3>{1, 2, 3}));
  ASSERT_EQ(fifo.write(five), 0);
  // 5 written, 3 read and 5 more written leave 7, the most that a capacity of 8 holds.
  EXPECT_EQ(fifo.count(), 7u);
  EXPECT_EQ(fifo.write(std::array<std::uint16_t, 1>{9}), 1);  // full at capacity - 1
  std::array<std::uint16_t, 7> all{};
  ASSERT_EQ(fifo.read(all), 0);
  EXPECT_EQ(all, (std::array<std::uint16_t, 7>{4, 5, 1, 2, 3, 4, 5}));
  EXPECT_EQ(fifo.read(three), 2);  // empty: nothing taken
  EXPECT_EQ(fifo.count(), 0u);
}

TEST(EventRing, Drops256thEventAndKeepsOrder) {
  EventRing ring;
  ASSERT_TRUE(ring.create());
  // The channel stays within 0 to 199 by the modulo, while the plain `i` tells all 255 events
  // apart and proves their order.
  for (int i = 0; i < 255; ++i)
    ASSERT_EQ(ring.post({kEvMessage, i % 200, i, 0}), 0) << i;
  EXPECT_EQ(ring.post({kEvMessage, 0, 255, 0}), -1);
  Event e;
  for (int i = 0; i < 255; ++i) {
    ASSERT_TRUE(ring.take(&e));
    EXPECT_EQ(e, (Event{kEvMessage, i % 200, i, 0}));
  }
  EXPECT_FALSE(ring.take(&e));
}

TEST(EventRing, RefusesChannelsOutsideTheTableAndAMissingRing) {
  EventRing ring;
  EXPECT_EQ(ring.post({kEvLogin, 0, 0, 0}), -1);  // not created
  ASSERT_TRUE(ring.create());
  EXPECT_EQ(ring.post({kEvLogin, -1, 0, 0}), -1);
  EXPECT_EQ(ring.post({kEvLogin, 200, 0, 0}), -1);
  EXPECT_EQ(ring.post({kEvLogin, 199, 0, 0}), 0);
  ring.destroy();
  Event e;
  // The event accepted for channel 199 was still queued, but destroy discards it.
  EXPECT_FALSE(ring.take(&e));
}

}  // namespace
}  // namespace kelvane::mendro
