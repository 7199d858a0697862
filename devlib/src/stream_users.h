#pragma once

#include "recording_engine.h"

namespace kelvane::tavolink {

class PcMonitor;

// Tells the recording engine who else takes a channel's voice stream, so
// that a recording that ends leaves the stream of a listened channel on.
// The web monitor is not there yet: it takes no stream.
class MediaStreamUsers final : public StreamUsers {
 public:
  explicit MediaStreamUsers(const PcMonitor& monitor) : monitor_(monitor) {}
  int pc_listen_channel() const override;
  bool web_monitor_listens(int channel) const override;

 private:
  const PcMonitor& monitor_;
};

}  // namespace kelvane::tavolink
