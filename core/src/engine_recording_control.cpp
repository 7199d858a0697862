/*
 * Passes recording start and stop, and board notifications, on to the engine's functions and
 * device.
 */
#include "core/engine_recording_control.h"

#include "core/call_record_finish.h"
#include "core/core_state.h"
#include "core/device.h"
#include "core/engine_context.h"
#include "core/recording_start.h"
#include "platform/clock.h"

namespace kelvane::core {

bool EngineRecordingControl::Start(int c) {
  return StartRecording(ctx_, c) == StartResult::kStarted;
}

void EngineRecordingControl::Stop(int c) {
  StopAndFileRecording(ctx_, c);
  // Comes after filing, so that StopAndFileRecording runs before the channel's call is reset.
  ResetChannelCall(ctx_, c);
}

void EngineRecordingControl::NotifyBoard(int board, int c) {
  ctx_.device.set_board_param(board, kBoardParamChannelNotify, c);
}

}  // namespace kelvane::core
