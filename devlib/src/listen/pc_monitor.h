#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "base/ring_fifo.h"

namespace kelvane::platform {
class AudioBackend;
enum class AudioError;
}  // namespace kelvane::platform

namespace kelvane::tavolink {

class BoxCommands;
class lib_logger;

// Listening to one channel at a time on the PC's sound card. The box is
// asked to stream the channel; its voice records are collected in a 2 s FIFO
// and a player thread plays them, decoded from our A-law to 16-bit PCM, in
// 4096-byte (512 ms) buffers.
class PcMonitor {
 public:
  static constexpr std::size_t kFifoUnits = 8000;
  static constexpr std::size_t kBufferBytes = 4096;
  using BackendFactory = std::function<std::unique_ptr<platform::AudioBackend>()>;

  PcMonitor(BoxCommands& commands, lib_logger& logger, BackendFactory backends);
  ~PcMonitor();
  PcMonitor(const PcMonitor&) = delete;
  PcMonitor& operator=(const PcMonitor&) = delete;

  // Whether another user of a channel's voice stream (a recording, a
  // web-monitor client) still needs it: then listening never stops it.
  void set_other_stream_users(std::function<bool(int channel)> in_use);

  // tq_init: the FIFO, listening off. tq_release: everything stopped and freed.
  void prepare();
  void shutdown();

  // tq_aud_monitor_async for a checked channel, and tq_aud_monitor_terminate.
  // Both 0: a sound device that cannot be opened leaves listening on,
  // without sound (logged).
  int start(int channel);
  int stop();

  // The voice path hands over every voice record (160 A-law bytes); only the
  // listened channel's are kept, while a player exists.
  void push_voice(int channel, std::span<const std::uint8_t> alaw);

  bool listening() const { return listening_.load(); }
  int listened_channel() const { return channel_.load(); }
  // True while the channel is the one listened to (the stream-off rule).
  bool listening_to(int channel) const;
  bool player_running() const;

  // The fill rule of one buffer: 4096 bytes from the FIFO when it holds that
  // much, else A-law silence and the FIFO keeps its content. True when voice
  // was taken.
  static bool fill_buffer(word_fifo& fifo, std::span<std::uint8_t, kBufferBytes> out);

 private:
  class Player;
  bool fill(std::span<std::uint8_t, kBufferBytes> out);
  bool stream_needed_elsewhere(int channel) const;
  void close_player();
  void player_failed(platform::AudioError error);

  BoxCommands& commands_;
  lib_logger& logger_;
  BackendFactory backends_;
  std::function<bool(int)> other_users_;

  std::atomic<bool> listening_{false};
  std::atomic<int> channel_{0};
  std::atomic<bool> player_exists_{false};

  mutable std::mutex fifo_lock_;
  std::unique_ptr<word_fifo> fifo_;
  std::unique_ptr<Player> player_;
};

}  // namespace kelvane::tavolink
