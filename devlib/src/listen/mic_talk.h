#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kelvane::platform {
class AudioBackend;
class AudioIn;
}  // namespace kelvane::platform

namespace kelvane::tavolink {

class BoxCommands;
class CommandSender;
class Tables;
class lib_logger;

// Talking into one channel's line from the PC's microphone: a capture
// thread reads 64 ms (512 samples) at a time, encodes it as our A-law and
// sends it to the talking channel's box as one play datagram.
class MicTalk {
 public:
  static constexpr std::size_t kBufferSamples = 512;
  using BackendFactory = std::function<std::unique_ptr<platform::AudioBackend>()>;

  MicTalk(const Tables& tables, BoxCommands& commands, CommandSender& sender, lib_logger& logger,
          BackendFactory backends);
  ~MicTalk();
  MicTalk(const MicTalk&) = delete;
  MicTalk& operator=(const MicTalk&) = delete;

  // tq_mictalk: 0; -2 for a channel outside the channel count; -10 the input
  // is busy, -11 no input device, -14 the format is refused, -15 any other
  // input error. A call while capturing only moves the talk to `channel`.
  int start(int channel);
  // tq_mictalk_terminate: 0; the microphone-off command goes to the talking
  // channel, if any.
  int stop();
  // tq_release.
  void shutdown();

  int talking_channel() const { return talking_.load(); }
  bool capturing() const { return capturing_.load(); }

 private:
  void capture(platform::AudioIn& in);
  void close_input();

  const Tables& tables_;
  BoxCommands& commands_;
  CommandSender& sender_;
  lib_logger& logger_;
  BackendFactory backends_;

  // Read by the capture thread on every buffer, set by the host's thread.
  std::atomic<int> talking_{-1};
  std::atomic<bool> capturing_{false};
  std::unique_ptr<platform::AudioBackend> backend_;
  std::unique_ptr<platform::AudioIn> in_;
  std::thread thread_;
};

}  // namespace kelvane::tavolink
