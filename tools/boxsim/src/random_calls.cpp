/*
 * Keeps the lines of all boxes busy with calls of random timing. A periodic worker looks at each
 * channel and hands it a new script once the last one is done; the first round gives one to every
 * channel without asking. All draws come from one generator seeded by the plan.
 */
#include "boxsim/random_calls.h"

#include <algorithm>

#include "boxsim/simulator.h"

namespace kelvane::boxsim {
namespace {

constexpr int kCheckPeriodMs = 20;

}  // namespace

RandomCalls::RandomCalls(Simulator& sim, CallPlan plan)
    : sim_(sim), plan_(std::move(plan)), random_(plan_.seed) {}

RandomCalls::~RandomCalls() {
  stop();
}

void RandomCalls::start() {
  worker_.start_periodic("boxsim-calls", kCheckPeriodMs, [this] { round(); });
}

void RandomCalls::stop() {
  worker_.stop();
}

void RandomCalls::round() {
  for (std::size_t b = 0; b < sim_.box_count(); ++b) {
    Box& box = sim_.box(b);
    for (int c = 0; c < box.channel_count(); ++c) {
      if (!first_round_ && !box.script_done(c)) continue;
      box.run(c, call(first_round_ ? plan_.first_pause_ms : plan_.pause_ms));
      ++made_;
    }
  }
  first_round_ = false;
}

Script RandomCalls::call(Range pause_ms) {
  // Drawn in separate statements because their order decides which random number each gets;
  // reordering them changes the calls a seed produces.
  const int pause = draw(pause_ms);
  const int rings = draw(plan_.rings);
  const int talk = draw(plan_.talk_ms);
  Script script;
  script.pause(pause).ring(std::max(rings, 1), plan_.ring_on_ms, plan_.ring_off_ms).off_hook();
  script.voice(talk);
  if (!plan_.keys.empty()) script.dtmf(plan_.keys);
  script.on_hook();
  return script;
}

int RandomCalls::draw(Range range) {
  // Equal or reversed ends give min and use up no random number.
  if (range.max <= range.min) return range.min;
  return std::uniform_int_distribution<int>(range.min, range.max)(random_);
}

}  // namespace kelvane::boxsim
