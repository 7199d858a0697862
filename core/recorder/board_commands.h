#pragma once

#include <string_view>
#include <system_error>

namespace kelvane::core {

class CoreState;
struct ABoardPro;
struct EngineContext;

// Enables or pauses a box: the box's enable parameter, its DevEnable flag
// and a log line (level 1 enabled, 3 paused). The box's answer is not
// checked. A box outside the table is left alone.
void SetBoardEnabled(EngineContext& ctx, int board, bool enable);

// Turns the box's own web server on or off; a refusal is logged at level 4.
// True when the box took it.
bool SetBoardWeb(EngineContext& ctx, int board, bool enable);

// A box's working time: System/devpro.ini first, so that the row never holds
// a working time that the next start would not find, then the box's row.
// The file's error when it could not be written (the row is then unchanged).
std::error_code SetBoardWorkingTime(CoreState& state, int board, const ABoardPro& pro);

// A box's comment (trimmed; shown as its name in the live view): "tavo.ini"
// [Network] Comment<board + 1> first, where the comments are read from at
// every start, then the box's row. The file's error when it could not be
// written (the row is then unchanged). A box outside the table is left
// alone.
std::error_code SetBoardComment(CoreState& state, int board, std::string_view comment);

// Reads the serial of every box that has none yet; a box that does not
// answer is asked again on the next call.
void PollBoardSerials(EngineContext& ctx);

}  // namespace kelvane::core
