#pragma once

#include <cstdint>
#include <vector>

#include "core/model/channel_table.h"
#include "core/views/channel_row.h"

namespace kelvane::core {
class CoreState;
}

namespace kelvane::desktop {

class ChannelListModel;
class LiveDevice;

// One 300 ms pass of the live view over the channel table: reads every
// channel's voice level from the device library, stores the levels, copies
// the rows out under ChannelTableLock (web threads write line properties),
// builds each channel's row and hands it to the model, which reports only
// what changed. Channels in the remote-controlled start mode have their
// recording flag pushed to the message server on every pass. The buffers
// are kept from pass to pass.
class ChannelRefresher {
 public:
  ChannelRefresher(core::CoreState& state, LiveDevice& device);

  // The rows whose shown cells changed.
  int Pass(ChannelListModel& model, core::DateTime now);

  // Timer2's pass: every channel's box status (mapped) into the table.
  void ReadBoxStatus();

  // The rows of the last pass (channel records as copied).
  const std::vector<core::AChanInfo>& Channels() const { return channels_; }

 private:
  core::CoreState& state_;
  LiveDevice& device_;
  std::vector<core::AChanInfo> channels_;
  std::vector<std::int32_t> levels_;
  std::vector<char> level_read_;
  std::vector<char> board_paused_;
  core::ChannelRow row_;
};

}  // namespace kelvane::desktop
