/*
 * Answers live-control calls in tests: parameter reads come from maps that a test fills, while
 * every start and stop call appends a line to one shared journal in call order. Take hands that
 * journal over and leaves it empty, so a check sees just the calls made since the last Take.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/devices/device.h"
#include "core/devices/live_control.h"

namespace kelvane::core::testing {

// The live calls, answered from fields and written to a journal.
class FakeLiveControl final : public LiveControl {
 public:
  std::vector<std::string> journal;
  std::map<int, int> levels;  // channel -> voice level; others fail
  std::map<int, int> box_status;
  int listen_result = 0;
  int talk_result = 0;

  std::optional<int> ChannelParam(int channel, int code) override {
    // Any code other than the voice level reads box_status; a channel absent from the chosen map
    // gives nullopt.
    const auto& values = code == kChannelParamVoiceLevel ? levels : box_status;
    const auto it = values.find(channel);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  int StartListening(int handle) override {
    journal.push_back("listen " + std::to_string(handle));
    return listen_result;
  }
  int StopListening() override {
    journal.push_back("stop listen");
    return 0;
  }
  int StartTalking(int handle) override {
    journal.push_back("talk " + std::to_string(handle));
    return talk_result;
  }
  int StopTalking() override {
    journal.push_back("stop talk");
    return 0;
  }
  std::vector<std::string> Take() { return std::exchange(journal, {}); }
};

}  // namespace kelvane::core::testing
