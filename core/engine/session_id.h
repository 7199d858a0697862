#pragma once

#include <string>
#include <string_view>

#include "core/model/channel_table.h"

namespace kelvane::core {

class CoreState;

// [SystemID + "-"] + now as "yymmddhhnnss" + "-" + the sequence as 4 digits.
std::string FormatSessionID(std::string_view system_id, DateTime now, int sequence);
// The sequence that follows `sequence`: 9999 wraps to 1.
int NextSessionSequence(int sequence);
// A new session ID from [SessionIDInfo] SystemID and the run-time sequence,
// which moves on by one.
std::string NewSessionID(CoreState& state, DateTime now);

}  // namespace kelvane::core
