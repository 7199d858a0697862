/*
 * Stands in for the device library under the live view: reads are answered from maps, commands
 * return preset results, and the commands are noted as text in call order. A case fills the
 * fields, drives the view and compares the journal.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "live_device.h"

namespace kelvane::desktop::testing {

// The live view's library calls, answered from fields and written to a journal.
class FakeLiveDevice final : public LiveDevice {
 public:
  std::vector<std::string> journal;
  std::map<int, int> levels;  // channel -> voice level; others fail
  std::map<int, int> box_status;
  int listen_result = 0;
  int talk_result = 0;
  int board_result = 0;

  std::optional<int> ChannelParam(int channel, int code) override {
    // Any code other than the voice level reads box_status. A channel without an entry gives
    // nullopt, which is how a failed read is simulated. Reads leave no journal line.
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
  int SetBoardParam(int board, int code, int value) override {
    journal.push_back("board " + std::to_string(board) + " " + std::to_string(code) + "=" +
                      std::to_string(value));
    return board_result;
  }
  int SetClientChannelState(int channel, int state1, int state2) override {
    journal.push_back("chanst " + std::to_string(channel) + " " + std::to_string(state1) + " " +
                      std::to_string(state2));
    return 0;
  }
  // Empties the journal as it returns it, so the next Take gives only the calls made since.
  std::vector<std::string> Take() { return std::exchange(journal, {}); }
};

}  // namespace kelvane::desktop::testing
