#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace kelvane::core {

class CoreState;
class LiveControl;

// The channel values that the live view shows but no event reports: each
// channel's voice level and the box's own status of it, read from the
// device library and stored in the channel rows. The library is read
// outside ChannelTableLock; a failed read leaves the stored value. The
// buffers are kept from call to call, under a lock of their own, so that
// readers on different threads take turns.
class LiveReadings {
 public:
  LiveReadings(CoreState& state, LiveControl& live);

  void ReadVoiceLevels();
  // The box status, mapped as the channel table keeps it.
  void ReadBoxStatus();

 private:
  // Reads `code` of every channel, then stores each value that was read.
  template <class Store>
  void Read(int code, Store store);

  CoreState& state_;
  LiveControl& live_;
  std::mutex buffers_lock_;
  std::vector<std::int32_t> values_;
  std::vector<char> read_;
};

}  // namespace kelvane::core
