#pragma once

#include <atomic>
#include <cstdint>
#include <random>
#include <string>

#include "boxsim/script.h"
#include "platform/worker.h"

namespace kelvane::boxsim {

class Simulator;

// A closed range, drawn uniformly.
struct Range {
  int min = 0;
  int max = 0;
};

// How the lines' calls go. Each line waits, rings, is answered, talks (voice
// on, the box's audio, voice off), dials `keys`, hangs up, and waits again.
struct CallPlan {
  Range first_pause_ms{0, 5000};  // before a line's first call
  Range pause_ms{5000, 30000};    // between two calls of a line
  Range talk_ms{5000, 60000};
  Range rings{1, 2};
  int ring_on_ms = 1000;
  int ring_off_ms = 4000;
  std::string keys;  // dialled at the end of the talk
  std::uint32_t seed = 1;
};

// Keeps every line of every box of a started simulator calling at random
// after `plan`, from one thread, until stop(). The same seed gives the same
// calls in the same order.
class RandomCalls {
 public:
  RandomCalls(Simulator& sim, CallPlan plan);
  ~RandomCalls();
  RandomCalls(const RandomCalls&) = delete;
  RandomCalls& operator=(const RandomCalls&) = delete;

  // Gives every line its first call, then a new one whenever a line's call
  // has ended (checked every 20 ms).
  void start();
  // No call starts after this returns; calls under way play out.
  void stop();
  // Calls handed to the boxes so far.
  long long calls_made() const { return made_.load(); }

 private:
  void round();
  Script call(Range pause_ms);
  int draw(Range range);

  Simulator& sim_;
  const CallPlan plan_;
  std::mt19937 random_;
  bool first_round_ = true;
  std::atomic<long long> made_{0};
  platform::Worker worker_;
};

}  // namespace kelvane::boxsim
