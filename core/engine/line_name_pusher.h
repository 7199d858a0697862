#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/worker.h"

namespace kelvane::core {

class CoreState;
class Device;

// Sends every channel's number, line name and agent name to the boxes, with
// the pauses the boxes need between commands (about 0.1 s per channel), on
// a worker thread so that the event pump keeps running. A new push replaces
// one still running.
class LineNamePusher {
 public:
  explicit LineNamePusher(Device& device);
  ~LineNamePusher();
  LineNamePusher(const LineNamePusher&) = delete;
  LineNamePusher& operator=(const LineNamePusher&) = delete;

  // Takes the names of channels 0 .. ChannelCount-1 now and starts pushing.
  void PushLineNamesToDevices(CoreState& state);
  bool Running() const;
  void Stop();

 private:
  struct Line {
    std::string name;
    std::string agent;
  };
  Device& device_;
  platform::Worker worker_;
};

}  // namespace kelvane::core
