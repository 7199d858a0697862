/*
 * Polls one parameter of the channels through LiveControl and writes the results into the channel
 * rows. Read works in two passes, first the library calls into buffers, then the stores under
 * ChannelTableLock; the public methods supply the parameter code and the field.
 */
#include "core/recorder/live_readings.h"

#include <algorithm>
#include <mutex>

#include "core/devices/device.h"
#include "core/devices/live_control.h"
#include "core/state/core_state.h"
#include "core/views/channel_row.h"

namespace kelvane::core {

LiveReadings::LiveReadings(CoreState& state, LiveControl& live) : state_(state), live_(live) {}

template <class Store>
void LiveReadings::Read(int code, Store store) {
  const int count = std::min(state_.ChannelTable.ChannelCount.load(), kMaxChannels);
  if (count <= 0) return;
  const auto n = static_cast<std::size_t>(count);
  std::lock_guard buffers(buffers_lock_);
  values_.resize(n);
  // values_ may still hold numbers from an earlier call, so read_ decides what is stored: if
  // channel 1 of three fails, read_ is 1, 0, 1 and row 1 keeps its value.
  read_.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (const auto value = live_.ChannelParam(static_cast<int>(i), code)) {
      values_[i] = *value;
      read_[i] = 1;
    }
  }
  // Taken while buffers_lock_ is held, so a caller must not already hold ChannelTableLock.
  std::lock_guard lock(state_.ChannelTableLock);
  for (std::size_t i = 0; i < n; ++i)
    if (read_[i] != 0) store(state_.ChannelTable.rows[i], values_[i]);
}

void LiveReadings::ReadVoiceLevels() {
  Read(kChannelParamVoiceLevel, [](AChanInfo& ch, std::int32_t level) { ch.VoiceLevel = level; });
}

void LiveReadings::ReadBoxStatus() {
  Read(kChannelParamBoxStatus,
       [](AChanInfo& ch, std::int32_t status) { ch.DevStatus = MapBoxStatus(status); });
}

}  // namespace kelvane::core
