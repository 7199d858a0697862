#pragma once

#include "recording/recording_engine.h"

namespace kelvane::tavolink {

class PcMonitor;
class WebMonitor;

// Tells the recording engine who else takes a channel's voice stream, so
// that a recording that ends leaves the stream of a listened channel on.
class MediaStreamUsers final : public StreamUsers {
 public:
  MediaStreamUsers(const PcMonitor& monitor, const WebMonitor& webmon)
      : monitor_(monitor), webmon_(webmon) {}
  int pc_listen_channel() const override;
  bool web_monitor_listens(int channel) const override;

 private:
  const PcMonitor& monitor_;
  const WebMonitor& webmon_;
};

}  // namespace kelvane::tavolink
