#pragma once

#include <optional>

namespace kelvane::core {

// The device library's calls for an operator at the PC: channel parameter
// reads (voice level, box status), listening to a line and talking into it.
// Results follow the library's codes (0 done). User-interface thread.
class LiveControl {
 public:
  virtual ~LiveControl() = default;

  // A channel parameter by channel index; empty when the read fails.
  virtual std::optional<int> ChannelParam(int channel, int code) = 0;
  // Listening and talking take the channel's device handle; one of each at a time.
  virtual int StartListening(int handle) = 0;
  virtual int StopListening() = 0;
  virtual int StartTalking(int handle) = 0;
  virtual int StopTalking() = 0;
};

}  // namespace kelvane::core
