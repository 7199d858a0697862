#pragma once

#include "core/engine/recording_control.h"

namespace kelvane::core {

struct EngineContext;

// Remote control's starts and stops through the engine's own recording
// routines and the device library.
class EngineRecordingControl final : public RecordingControl {
 public:
  explicit EngineRecordingControl(EngineContext& ctx) : ctx_(ctx) {}

  bool Start(int c) override;
  void Stop(int c) override;
  void NotifyBoard(int board, int c) override;

 private:
  EngineContext& ctx_;
};

}  // namespace kelvane::core
