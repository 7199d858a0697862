#pragma once

#include "core/devices/live_control.h"

namespace kelvane::core {

// The live calls made into libtavolink.
class TavolinkLiveControl final : public LiveControl {
 public:
  std::optional<int> ChannelParam(int channel, int code) override;
  int StartListening(int handle) override;
  int StopListening() override;
  int StartTalking(int handle) override;
  int StopTalking() override;
};

}  // namespace kelvane::core
