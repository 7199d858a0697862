/*
 * Builds session IDs from the system ID, the time and a counter that callers share.
 */
#include "core/engine/session_id.h"

#include <cstdio>

#include "core/config/time_span.h"
#include "core/state/core_state.h"

namespace kelvane::core {

std::string FormatSessionID(std::string_view system_id, DateTime now, int sequence) {
  std::string id;
  if (!system_id.empty()) {
    id.append(system_id);
    id += '-';
  }
  id += SessionStampText(now);
  char seq[16];
  std::snprintf(seq, sizeof seq, "-%.4d", sequence);
  id += seq;
  return id;
}

int NextSessionSequence(int sequence) {
  // Values outside 1 to 9999 also restart at 1, so the number keeps to four digits.
  return sequence >= 9999 || sequence < 1 ? 1 : sequence + 1;
}

std::string NewSessionID(CoreState& state, DateTime now) {
  // A failed exchange reloads `seq` and tries again. On success `seq` still holds the value before
  // the step, so concurrent callers get different numbers.
  int seq = state.CurrentSequence.load();
  while (!state.CurrentSequence.compare_exchange_weak(seq, NextSessionSequence(seq))) {
  }
  return FormatSessionID(state.SystemSettings.get()->SessionIDInfo.SystemID, now, seq);
}

}  // namespace kelvane::core
