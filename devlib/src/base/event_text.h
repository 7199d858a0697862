#pragma once

#include "tavolink.h"

namespace kelvane::tavolink {

// The TQEV_ name of a code, or null for a code without one.
const char* event_name(int code);
// One line of text for the event into `out` (TQ_EVENT_TEXT_SIZE bytes).
void translate_event(const tq_event& event, char* out);
// "[channel] TQEV_NAME" and its special forms into `out` (TQ_EVENT_TEXT_SIZE bytes).
void translate_eventname(const tq_event& event, char* out);

}  // namespace kelvane::tavolink
