#pragma once

#include <span>
#include <system_error>

namespace kelvane::core {

class CoreState;
struct SeatRow;

// Applies seat rows by their position, not their channel cell: while
// i < the channel count, channel index i takes the line name (LineID),
// agent ID, agent name and comment of rows[i], and so does its section of
// System/linepro.ini. The file is written first: when it refuses the values
// its error is returned and the channels keep what they had.
std::error_code ApplySeatRows(CoreState& state, std::span<const SeatRow> rows);

}  // namespace kelvane::core
