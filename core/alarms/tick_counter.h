#pragma once

namespace kelvane::core {

// Counts the ticks of a timer; fires and starts again at its count.
class TickCounter {
 public:
  TickCounter(int fires_at, int initial) : fires_at_(fires_at), value_(initial) {}
  // One tick; true when the counter fires on it.
  bool Advance();

 private:
  int fires_at_;
  int value_;
};

}  // namespace kelvane::core
