#pragma once

#include <string>
#include <string_view>

namespace kelvane::core {

class CoreState;
struct EngineContext;

// The number without "*", "#", "A", "B", "C" and "D".
std::string CleanCallerNumber(std::string_view text);

// Reads and cleans the caller ID once per call; `kind` 2 means the device
// reported a DTMF caller ID.
void ProcessCallerID(EngineContext& ctx, int c, int kind);

// Whether the channel's dialled number (`test_dialled`) or caller
// (`test_caller`) is on the list of numbers that must not be recorded: an
// entry of fewer than 7 characters matches the beginning of the number, a
// longer one its end.
bool IsForbiddenNumber(CoreState& state, int c, bool test_dialled, bool test_caller);

}  // namespace kelvane::core
