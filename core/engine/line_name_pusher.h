#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/worker.h"

namespace kelvane::core {

class CoreState;
class Device;

// How a push of the line names ended: of `channels`, `failed` did not take
// every command (a box refused one, or the push was stopped before it).
struct LinePushOutcome {
  int channels = 0;
  int failed = 0;
};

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

  // Takes the names of channels 0 .. ChannelCount-1 now and starts pushing;
  // the outcome is ready when the push has ended (also when it was stopped).
  std::future<LinePushOutcome> PushLineNamesToDevices(CoreState& state);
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
