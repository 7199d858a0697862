#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

#include "base/ring_fifo.h"
#include "codec/oki_adpcm.h"
#include "platform/worker.h"
#include "tavolink.h"
#include "voice/record_filter.h"

namespace kelvane::tavolink {

class BoxCommands;
class ChannelGate;
class CommandSender;
class EventQueue;
class Tables;
class lib_logger;

// Playback to the line. A file (or a list of prompt files) goes to the box
// as it stands, 512 bytes per play datagram, paced by the box's play
// requests (box message 24): the sender thread sends, every 30 ms, two
// packets less than the box asks for (one when it asks for two), and the
// request that finds the box's buffer empty after the last byte ends the
// play with TQEV_PLAYEND. Buffer play converts the host's audio to A-law
// into the channel's play FIFO.
//
// Channel arguments are global channel indexes; the export methods return
// the C results of the tq_play_ exports.
class PlayEngine {
 public:
  static constexpr int kSenderPeriodMs = 30;
  static constexpr std::size_t kMaxFiles = TQ_MAX_INDEX_FILES;
  static constexpr int kMaxRequest = 127;
  static constexpr std::size_t kFifoWords = 8000;
  static constexpr std::size_t kStepSamples = 320;
  static constexpr int kPollMs = 20;
  // Buffer play gives up when nothing has taken audio from the FIFO for so long.
  static constexpr int kStallMs = 1000;
  static constexpr int kEndPlayed = 1;
  static constexpr int kEndFileMissing = 2;

  PlayEngine(const ChannelGate& gate, const Tables& tables, BoxCommands& commands,
             CommandSender& sender, EventQueue& events, lib_logger& logger);
  ~PlayEngine();
  PlayEngine(const PlayEngine&) = delete;
  PlayEngine& operator=(const PlayEngine&) = delete;

  // tq_init: the play records of `channel_count` channels and the sender.
  void start(int channel_count);
  // tq_release, first step: every play and buffer play is told to stop.
  void request_stop_all();
  // tq_release, last step: stops the sender (bounded by `wait_ms`, -1 none),
  // closes every file and frees the records.
  void stop(int wait_ms);
  bool started() const { return started_.load(); }

  int play_file(int channel, const char* path, int option);
  int play_list(int channel, const tq_index_files* files, int option);
  int terminate(int channel);
  int state(int channel);
  int buf_start(int channel, int format);
  int buf_async(int channel, const char* data, int length);
  int buf_sync(int channel, const char* data, int length);
  int buf_finish(int channel);
  int set_digits(int channel, const char** digits);
  int set_gain(int channel, float gain_db);
  int get_gain(int channel, float* gain_db);

  // Box message 24 for a channel: the packets the box can take now and its
  // play buffer's size. From the receive thread.
  void on_play_request(int channel, std::int32_t requested, int buffer_size);
  // One pass of the sender thread.
  void send_pass();
  // A channel whose box went offline: its file play stops without an event.
  void stop_channel(int channel);
  // True while a file or list plays on the channel (the heartbeat's flags).
  bool playing(int channel) const;
  // Words waiting in the channel's play FIFO.
  std::size_t queued_words(int channel) const;

 private:
  struct Channel;
  Channel* channel(int index) const;
  int start_play(int index, std::vector<std::string> names, bool list, int option);
  void close_file(Channel& ch);
  void end_play(int index, Channel& ch, int reason);
  void send_packets(int index, Channel& ch);
  int queue_buffer(Channel& ch, std::span<const std::uint8_t> data, bool wait);
  std::size_t convert_step(Channel& ch, std::span<const std::uint8_t> in,
                           std::span<std::uint16_t> words);

  const ChannelGate& gate_;
  const Tables& tables_;
  BoxCommands& commands_;
  CommandSender& command_sender_;
  EventQueue& events_;
  lib_logger& logger_;
  mutable std::shared_mutex table_lock_;
  std::atomic<bool> started_{false};
  int count_ = 0;
  std::unique_ptr<Channel[]> channels_;
  platform::Worker sender_;
};

// Bytes of the host's audio per sample for buffer formats 0..3, doubled (so
// that OKI's half byte stays an integer); 0 for any other format.
int play_bytes_per_two_samples(int format);

}  // namespace kelvane::tavolink
