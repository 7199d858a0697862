/*
 * Carries out remote control's requests with the engine's own recording routines, so these
 * recordings are started and filed by the same code as key-controlled ones.
 */
#include "core/engine/engine_recording_control.h"

#include "core/devices/device.h"
#include "core/engine/call_record_finish.h"
#include "core/engine/engine_context.h"
#include "core/engine/recording_start.h"
#include "core/state/core_state.h"
#include "platform/clock.h"

namespace kelvane::core {

bool EngineRecordingControl::Start(int c) {
  return StartRecording(ctx_, c) == StartResult::kStarted;
}

void EngineRecordingControl::Stop(int c) {
  // The recording is filed before the reset, as in the key stops.
  StopAndFileRecording(ctx_, c);
  ResetChannelCall(ctx_, c);
}

void EngineRecordingControl::NotifyBoard(int board, int c) {
  ctx_.device.set_board_param(board, kBoardParamChannelNotify, c);
}

}  // namespace kelvane::core
