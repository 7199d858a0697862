#pragma once

#include <cstdint>
#include <vector>

#include "core/model/channel_table.h"
#include "core/views/channel_row.h"

namespace kelvane::core {
class CoreState;
class Recorder;
}  // namespace kelvane::core

namespace kelvane::desktop {

class ChannelListModel;

// One 300 ms pass of the live view over the channel table: the recorder
// reads every channel's voice level into the table, the rows are copied out
// under ChannelTableLock (web threads write line properties), each
// channel's row is built and handed to the model, which reports only what
// changed. Channels in the remote-controlled start mode have their
// recording flag pushed to their message-server client on every pass. The
// buffers are kept from pass to pass.
class ChannelRefresher {
 public:
  explicit ChannelRefresher(core::Recorder& recorder);

  // The rows whose shown cells changed.
  int Pass(ChannelListModel& model, core::DateTime now);

  // The rows of the last pass (channel records as copied).
  const std::vector<core::AChanInfo>& Channels() const { return channels_; }

 private:
  core::Recorder& recorder_;
  core::CoreState& state_;
  std::vector<core::AChanInfo> channels_;
  std::vector<char> board_paused_;
  core::ChannelRow row_;
};

}  // namespace kelvane::desktop
