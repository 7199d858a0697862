#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace kelvane::core {

class ChannelTicker;
class EngineRecordingControl;
class MessageServerLink;
class RemoteControl;
struct EngineContext;

// The recording core's main loop, driven by the desktop's 50 ms timer on the
// user-interface thread: the device library's events through the call state
// machine, the timed channel rules, then the message server.
class Engine {
 public:
  Engine(EngineContext& ctx, MessageServerLink& link);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // One 50 ms tick: PumpDeviceEvents, then the channel tick, then the message server.
  void EnginePoll();
  // One pass over the device library's event queue.
  void PumpDeviceEvents();
  // Notifications, run synchronously on the calling thread. A handler that calls
  // back into EnginePoll/PumpDeviceEvents returns at once (re-entry guard).
  std::function<void(int board, bool connected)> OnBoardConnectionChanged;
  std::function<void(int channel, bool started)> OnChannelCallActivity;
  // Plays a start sound without interrupting one that plays; empty: no sound.
  std::function<void(const std::filesystem::path&)> PlayStartSound;

 private:
  void Pump();

  EngineContext& ctx_;
  std::unique_ptr<EngineRecordingControl> recording_;
  std::unique_ptr<ChannelTicker> ticker_;
  std::unique_ptr<RemoteControl> remote_;
  bool running_ = false;
};

}  // namespace kelvane::core
