/*
 * Offers the system's time and a hand-driven time behind one interface. Ticks are monotonic
 * milliseconds for measuring intervals, while now() is wall time, which can jump. The manual clock
 * changes its two values one after the other, so a concurrent reader may see the new tick with the
 * old wall time.
 */
#include "platform/clock.h"

#include <time.h>

namespace kelvane::platform {

Tick tick_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Only the low 32 bits are kept: callers compare ticks by unsigned difference.
  auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
            static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  // Wraps after 2^32 ms, about 49.7 days. From 4294967290 to 5 the unsigned difference is still
  // right: 11 ms.
  return static_cast<Tick>(ms);
}

Tick SystemClock::tick() const {
  return tick_now();
}

std::chrono::system_clock::time_point SystemClock::now() const {
  return std::chrono::system_clock::now();
}

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

ManualClock::ManualClock(Tick start, std::chrono::system_clock::time_point wall)
    : tick_(start), wall_(wall.time_since_epoch().count()) {}

Tick ManualClock::tick() const {
  return tick_.load();
}

std::chrono::system_clock::time_point ManualClock::now() const {
  return std::chrono::system_clock::time_point(std::chrono::system_clock::duration(wall_.load()));
}

void ManualClock::advance(std::uint32_t ms) {
  tick_.fetch_add(ms);  // unsigned: wraps like the real tick
  wall_.fetch_add(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::milliseconds(ms))
          .count());
}

void ManualClock::set_tick(Tick tick) {
  tick_.store(tick);
}

void ManualClock::set_now(std::chrono::system_clock::time_point wall) {
  wall_.store(wall.time_since_epoch().count());
}

}  // namespace kelvane::platform
