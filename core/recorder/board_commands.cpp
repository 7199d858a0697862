/*
 * Carries out changes to a recorder box and keeps its row in the board table in step. The enable
 * flag goes to the device library first; the working time and the comment go to an ini file first,
 * and the row changes only once the write has succeeded. Serials flow the other way, from the
 * device into rows that have none.
 */
#include "core/recorder/board_commands.h"

#include <optional>
#include <string>

#include "core/config/home_folder.h"
#include "core/config/text_format.h"
#include "core/config/time_texts.h"
#include "core/db/line_properties.h"
#include "core/devices/device.h"
#include "core/devices/device_list_file.h"
#include "core/engine/engine_context.h"
#include "core/state/core_state.h"
#include "platform/ini_file.h"

namespace kelvane::core {

void SetBoardEnabled(EngineContext& ctx, int board, bool enable) {
  CoreState& state = ctx.state;
  if (!state.BoardTable.in_range(board)) return;
  ctx.device.set_board_param(board, kBoardParamEnable, enable ? 1 : 0);
  ABoardInfo row;
  // The row is copied out inside the update, so the log line below names the box as it stood at
  // that moment.
  state.UpdateBoard(board, [enable, &row](ABoardInfo& b) {
    b.DevEnable = enable;
    row = b;
  });
  // For board 0 with the comment Lobby the message gets the number 1 and " [Lobby] "; without a
  // comment the brackets vanish too.
  const std::string comment = row.Comment.empty() ? std::string() : " [" + row.Comment + "] ";
  const auto texts = state.Texts.get();
  state.logs.LogMessage(
      FormatText((*texts)[enable ? TextId::LogStartDeviceLog : TextId::LogStopDeviceLog],
                 {std::int64_t{board} + 1, comment, row.Name}),
      enable ? kLogInformation : kLogWarning);
}

bool SetBoardWeb(EngineContext& ctx, int board, bool enable) {
  // The library answers 0 when it took the parameter.
  if (ctx.device.set_board_param(board, kBoardParamWebEnable, enable ? 1 : 0) == 0) return true;
  ctx.state.logs.LogMessage(enable ? "Enable dev web fail" : "Forbid device's Web Server fail",
                            kLogError);
  return false;
}

std::error_code SetBoardWorkingTime(CoreState& state, int board, const ABoardPro& pro) {
  platform::IniFile devpro(state.AppDir / kSystemFolder / "devpro.ini");
  if (const std::error_code ec = WriteBoardProperties(devpro, board, pro)) return ec;
  state.UpdateBoard(board, [&pro](ABoardInfo& b) { b.BoardPro = pro; });
  return {};
}

std::error_code SetBoardComment(CoreState& state, int board, std::string_view comment) {
  // Checked before the write, so that no Comment key is stored for a box outside the table; the
  // caller sees this case as success.
  if (!state.BoardTable.in_range(board)) return {};
  const std::string text(TrimText(comment));
  if (const std::error_code ec = WriteBoxComment(state.AppDir / kTavoIniFile, board + 1, text))
    return ec;
  state.UpdateBoard(board, [&text](ABoardInfo& b) { b.Comment = text; });
  return {};
}

void PollBoardSerials(EngineContext& ctx) {
  CoreState& state = ctx.state;
  const int boards = state.BoardTable.BoardCount.load();
  for (int b = 0; b < boards; ++b) {
    const auto board = state.CopyBoard(b);
    if (!board || !board->Serial.empty()) continue;
    if (auto serial = ctx.device.board_serial(b))
      state.UpdateBoard(b, [&serial](ABoardInfo& row) { row.Serial = *serial; });
  }
}

}  // namespace kelvane::core
