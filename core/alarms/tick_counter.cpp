/*
 * Counts calls, fires when the threshold is reached and restarts from zero.
 */
#include "core/alarms/tick_counter.h"

namespace kelvane::core {

bool TickCounter::Advance() {
  if (++value_ < fires_at_) return false;
  value_ = 0;
  return true;
}

}  // namespace kelvane::core
