/*
 * Forwards the live view's calls to the two C libraries and hands their result codes back
 * unchanged, except that the parameter read becomes an optional.
 */
#include "live_device.h"

#include <cstdint>

#include "mendro.h"
#include "tavolink.h"

namespace kelvane::desktop {

std::optional<int> TavolinkLiveDevice::ChannelParam(int channel, int code) {
  std::int32_t value = 0;
  // The output argument counts only after code 0; a value of 0 is thus distinct from a failed
  // read.
  if (tq_get_ch_param(channel, code, &value) != 0) return std::nullopt;
  return value;
}

int TavolinkLiveDevice::StartListening(int handle) {
  return tq_aud_monitor_async(handle, 0);
}

int TavolinkLiveDevice::StopListening() {
  return tq_aud_monitor_terminate(0);
}

int TavolinkLiveDevice::StartTalking(int handle) {
  return tq_mictalk(handle, 0);
}

int TavolinkLiveDevice::StopTalking() {
  return tq_mictalk_terminate(0);
}

int TavolinkLiveDevice::SetBoardParam(int board, int code, int value) {
  // The library takes the value by address, so it needs a 32-bit variable.
  const std::int32_t v = value;
  return tq_set_bd_param(board, code, &v);
}

int TavolinkLiveDevice::SetClientChannelState(int channel, int state1, int state2) {
  return msgsrv_set_chanst(channel, state1, state2);
}

}  // namespace kelvane::desktop
