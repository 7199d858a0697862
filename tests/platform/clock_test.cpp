/*
 * Checks the hand-driven clock by exact values and the system clock against the standard clocks
 * within wide limits.
 */
#include "platform/clock.h"

#include <chrono>

#include <gtest/gtest.h>

namespace kelvane::platform {
namespace {

TEST(ClockTest, ManualClockWrapsAndTicksSinceCrossesZero) {
  ManualClock clock(0xFFFFFFF0u);
  const Tick then = clock.tick();
  // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, and the unsigned difference still gives 0x20.
  clock.advance(0x20);
  EXPECT_EQ(clock.tick(), 0x10u);
  EXPECT_EQ(ticks_since(then, clock.tick()), 0x20u);
  EXPECT_EQ(ticks_since(0xFFFFFFF0u, 0x10u), 0x20u);
  EXPECT_EQ(ticks_since(5, 5), 0u);
}

TEST(ClockTest, ManualClockMovesBothClocksOnAdvance) {
  using namespace std::chrono;
  // One minute before midnight on a leap day, so the advance also crosses into March.
  const system_clock::time_point wall = sys_days{year{2024} / 2 / 29} + hours{23} + minutes{59};
  ManualClock clock(100, wall);
  const Clock& as_clock = clock;
  clock.advance(60'000);
  EXPECT_EQ(as_clock.tick(), 60'100u);
  EXPECT_EQ(as_clock.now(), wall + minutes{1});
  clock.set_tick(7);
  clock.set_now(wall);
  EXPECT_EQ(clock.tick(), 7u);
  EXPECT_EQ(clock.now(), wall);
}

TEST(ClockTest, SystemTickFollowsTheMonotonicClock) {
  const auto start = std::chrono::steady_clock::now();
  const Tick first = tick_now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(20)) {
  }
  const std::uint32_t elapsed = ticks_since(first, system_clock().tick());
  // One tick less than the 20 ms waited, because ticks are whole and the first is read after
  // start.
  EXPECT_GE(elapsed, 19u);
  EXPECT_LT(elapsed, 60'000u);
  const auto wall_gap = system_clock().now() - std::chrono::system_clock::now();
  EXPECT_LT(std::chrono::abs(wall_gap), std::chrono::seconds(5));
}

}  // namespace
}  // namespace kelvane::platform
