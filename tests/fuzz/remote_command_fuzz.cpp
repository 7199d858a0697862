// Remote control payloads: the first byte picks a message client's payload
// or a TCP command, the rest are the message bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/devices/message_server_link.h"
#include "core/engine/recording_control.h"
#include "core/engine/remote_control.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/secrets.h"

namespace {

using namespace kelvane::core;

// Offers no events or messages of its own, so the handlers see only what the harness passes in.
class NullLink final : public MessageServerLink {
 public:
  std::optional<MsgServerEvent> NextEvent() override { return std::nullopt; }
  std::optional<MsgServerMessage> NextMessage() override { return std::nullopt; }
  std::optional<MsgClientAddress> ClientAddress(int) override { return std::nullopt; }
  int SendTcp(std::string_view data) override {
    if (data.size() < 4) std::abort();  // every reply has its kind and channel
    return 0;
  }
  int RestartTcpServer(const std::string&, int) override { return 0; }
};

// Stands in for recording by changing the channel table alone, through the same state that the
// remote control reads.
class TableRecording final : public RecordingControl {
 public:
  explicit TableRecording(CoreState& state) : state_(state) {}
  bool Start(int c) override {
    return state_.UpdateChannel(c, [](AChanInfo& ch) {
      ch.RecState = rec_state::kRecording;
      ch.WaveFullPath = "/rec/x.wav";
    });
  }
  void Stop(int c) override {
    // A failed update ends the run here, whereas Start hands the result back to its caller.
    if (!state_.UpdateChannel(c, [](AChanInfo& ch) { ch.RecState = rec_state::kFree; }))
      std::abort();
  }
  void NotifyBoard(int, int c) override {
    if (!state_.ChannelTable.in_range(c)) std::abort();
  }

 private:
  CoreState& state_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // These objects outlive the single input, so a recording state left by one input is still there
  // for the next.
  static kelvane::platform::ManualClock clock;
  static kelvane::platform::SecretBox secrets("/nonexistent/kelvane-fuzz/secret.key");
  static CoreState state("/nonexistent/kelvane-fuzz", secrets, clock);
  static const bool ready = [] {
    state.SystemSettings.update([](Settings& settings) { settings.LogLevel = 0; });
    state.ChannelTable.ChannelCount = 6;
    // Start modes alternate: even channels get kManual, odd ones the value after it.
    for (int c = 0; c < 6; ++c)
      state.UpdateChannel(c, [c](AChanInfo& ch) { ch.StartMode = start_mode::kManual + c % 2; });
    return true;
  }();
  (void)ready;
  static NullLink link;
  static TableRecording recording(state);
  static RemoteControl remote(state, link, recording, clock);

  if (size == 0) return 0;
  MsgServerMessage message;
  // The length counts the whole input even when the copy below is cut to the size of the data
  // array, so the handlers also meet lengths beyond it.
  message.length = static_cast<std::int32_t>(size - 1);
  // Bit 0 of the first byte picks the handler and the upper seven bits give a channel from 0 to
  // 127. For example, 0x0D means TCP control on channel 6, the first one past the six set up.
  message.channel = data[0] >> 1;
  std::copy_n(data + 1, std::min(size - 1, message.data.size()), message.data.begin());
  if (data[0] & 1)
    remote.HandleTcpControl(message);
  else
    remote.HandleClientCommand(message);
  return 0;
}
