#pragma once

#include <array>
#include <atomic>
#include <functional>

#include "base/tables.h"

namespace kelvane::tavolink {

// Which channel each channel listens to (-1: none), for the channels in use.
// Made by tq_init, gone after tq_release.
class ListenTable {
 public:
  void create(int channel_count);
  void destroy();
  // Whether a channel plays to its line; a playing listener cannot listen.
  void set_playing_check(std::function<bool(int channel)> playing);

  // -2 when the table does not exist or an index is beyond it; -3 when the
  // listener is playing; else 0.
  int listen(int channel, int listener);
  int unlisten(int channel);
  // -1 when none or out of range.
  int source(int listener) const;

 private:
  bool in_table(int channel) const { return channel >= 0 && channel < size_.load(); }

  std::atomic<int> size_{0};
  std::array<std::atomic<int>, kMaxChannels> sources_{};
  std::function<bool(int)> playing_;
};

}  // namespace kelvane::tavolink
