/*
 * Passes live monitoring and talking straight to the C library and hands its result codes back
 * unchanged, keeping no state here.
 */
#include "core/devices/tavolink_live_control.h"

#include <cstdint>

#include "tavolink.h"

namespace kelvane::core {

// A non-zero library result becomes nullopt, so a failed read can't be mistaken for a parameter
// whose value is 0.
std::optional<int> TavolinkLiveControl::ChannelParam(int channel, int code) {
  std::int32_t value = 0;
  if (tq_get_ch_param(channel, code, &value) != 0) return std::nullopt;
  return value;
}

int TavolinkLiveControl::StartListening(int handle) {
  return tq_aud_monitor_async(handle, 0);
}

int TavolinkLiveControl::StopListening() {
  return tq_aud_monitor_terminate(0);
}

int TavolinkLiveControl::StartTalking(int handle) {
  return tq_mictalk(handle, 0);
}

int TavolinkLiveControl::StopTalking() {
  return tq_mictalk_terminate(0);
}

}  // namespace kelvane::core
