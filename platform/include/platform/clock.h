#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace kelvane::platform {

// Milliseconds since an arbitrary start, 32-bit and wrapping like
// timeGetTime(): compare ticks by unsigned difference (now - then).
using Tick = std::uint32_t;

// A clock that tests can replace: the monotonic tick and the wall clock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Tick tick() const = 0;
  virtual std::chrono::system_clock::time_point now() const = 0;
};

// The real clocks (CLOCK_MONOTONIC and the system clock).
class SystemClock final : public Clock {
 public:
  Tick tick() const override;
  std::chrono::system_clock::time_point now() const override;
};

// A clock that moves only when told (tests). advance() moves both the tick
// and the wall clock; set_tick() and set_now() move one of them.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(Tick start = 0, std::chrono::system_clock::time_point wall =
                                           std::chrono::system_clock::time_point{});
  Tick tick() const override;
  std::chrono::system_clock::time_point now() const override;
  void advance(std::uint32_t ms);
  void set_tick(Tick tick);
  void set_now(std::chrono::system_clock::time_point wall);

 private:
  std::atomic<Tick> tick_;
  std::atomic<std::chrono::system_clock::rep> wall_;  // time since the epoch
};

// The process-wide real clock.
const Clock& system_clock();
// The real monotonic tick, without a Clock object.
Tick tick_now();
// Elapsed ms from `then` to `now`, correct across the 32-bit wrap.
inline std::uint32_t ticks_since(Tick then, Tick now) {
  return now - then;
}

}  // namespace kelvane::platform
