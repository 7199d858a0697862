#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>

#include "platform/clock.h"
#include "tavolink.h"

namespace kelvane::codec {
class SoundWriter;
}

namespace kelvane::tavolink {

class BoxCommands;
class EventQueue;
class RecChannel;
class Tables;
enum class RecordKind;
class lib_logger;
struct RxtxChannel;

// Who else takes a channel's voice stream: PC listening and the web monitor.
// The stream-off command goes to a box only when nobody does.
class StreamUsers {
 public:
  virtual ~StreamUsers() = default;
  // The channel that PC listening follows, -1 when it is off.
  virtual int pc_listen_channel() const = 0;
  virtual bool web_monitor_listens(int channel) const = 0;
};

// The recording engine: per-channel voice FIFOs fed by the receive threads,
// file recordings (one thread each when asynchronous), headerless files and
// buffer recordings, gain, AGC and the fixed filter, the stream watchdog and
// the stream-off rule.
//
// Channel arguments are global channel indexes. The export methods return
// the C results of the tq_record_ exports.
class RecordingEngine {
 public:
  // How often a buffer caller, and a recording thread, look for voice. A
  // recording thread takes all the whole chunks that came in one go: with
  // 960 recordings, fewer wake-ups save more CPU than anything else, and
  // 400 ms is a fifth of what the record FIFO holds. A stop or the time
  // limit does not wait for the period.
  static constexpr int kPollMs = 20;
  static constexpr int kReadPeriodMs = 400;
  static constexpr std::uint32_t kResendAfterMs = 1001;
  static constexpr int kMaxResends = 3;
  // A recording's voice goes to its file, header and all, once kWriteMs of
  // it is pending, and at least every kMaxWriteGapMs while it comes slowly.
  // With the read period, voice that has come in waits at most a second to
  // be on disk, which is what a crash can lose.
  static constexpr std::size_t kWriteMs = 600;
  static_assert(kWriteMs + kReadPeriodMs <= 1000);
  static constexpr std::uint32_t kMaxWriteGapMs = 5000;
  static constexpr std::uint32_t kDropReportMs = 1000;
  static constexpr int kMaxPrerecordMs = 1000;
  static constexpr int kMaxDigits = 31;
  // Room for every recording file, the box sockets and the rest.
  static constexpr std::uint64_t kWantedOpenFiles = 4096;

  RecordingEngine(Tables& tables, BoxCommands& commands, EventQueue& events, lib_logger& logger,
                  const platform::Clock& clock);
  ~RecordingEngine();
  RecordingEngine(const RecordingEngine&) = delete;
  RecordingEngine& operator=(const RecordingEngine&) = delete;

  // tq_init: FIFOs and recording state for `channel_count` channels, every
  // channel idle at 0 dB. False (logged) when memory fails; every recording
  // is then refused.
  bool start(int channel_count, int prerecord_ms);
  // tq_release: stops every recording and waits for each to close its file
  // (at most `wait_ms` in total; -1 without bound), then frees the state.
  void stop(int wait_ms);
  bool started() const { return started_.load(); }
  // Tests: the tick of time limits, header refreshes and the stream
  // watchdog, which should be the link's. Set before start().
  void set_clock(const platform::Clock& clock);

  // The exports.
  int record_file(int channel, const char* path, int code, bool wave, bool async);
  int buf_start(int channel, int code);
  int buf_fill(int channel, char* buffer, int length, bool async);
  int buf_finish(int channel);
  int state(int channel);
  int terminate(int channel);
  int terminate_sync(int channel);
  int set_options(int channel, const tq_record_options* options);
  int set_gain(int channel, float gain_db);
  int get_gain(int channel, float* gain_db);
  // Channel parameter 2201: while set, the recording gets no voice.
  int set_pause(int channel, bool on);

  // One voice record of a channel, from the receive thread (one producer per
  // channel). Marks the channel's voice as seen; while it records, the bytes
  // go into its record FIFO (and the take-voice FIFO when that is on). Never
  // blocks: a full FIFO drops the record and counts it for the log.
  void push_voice(int channel, std::span<const std::uint8_t> alaw);
  bool is_recording(int channel) const;
  // Voice waiting in the channel's record FIFO, in words of two bytes.
  std::size_t queued_words(int channel) const;
  // From the board supervisor on every pass: sends the stream-on command
  // again, at most three times at least 1001 ms apart, while a recording has
  // had no voice.
  void stream_watchdog(int channel);
  // Sends the stream-off command when nobody takes the channel's voice any
  // more (for PC listening and the web monitor when they end).
  void stream_off_if_unused(int channel);
  // Sends the stream-on command when the channel is recorded, listened to on
  // the PC or heard by the web monitor (a box that logged in again). Decided
  // under the channel's lock, so a recording that ends at the same moment
  // cannot be followed by a stream-on that nobody wants.
  void stream_on_if_wanted(int channel);
  void set_stream_users(const StreamUsers* users) { stream_users_.store(users); }

 private:
  enum class EndReason { kStopped, kTimeLimit, kReadFailed };
  // Who waits for voice: a recording thread, a buffer caller, or nobody
  // (take only what is there, whatever the stop request).
  enum class Wait { kRecordThread, kCaller, kNone };

  RecChannel* channel(int index) const;
  bool valid(int index) const;
  bool reserve(RecChannel& rc, RecordKind kind, std::uint32_t* generation);
  bool begin(RecChannel& rc, int code, std::function<void()> thread_body);
  void end(RecChannel& rc, std::uint32_t generation,
           std::optional<int> record_end_param = std::nullopt);
  void apply_stream_off_rule(RecChannel& rc);
  void request_stop(RecChannel& rc);
  bool wait_idle(RecChannel& rc, int timeout_ms);

  void run_file(RecChannel& rc, std::uint32_t generation, codec::SoundWriter& writer, bool async);
  EndReason record_loop(RecChannel& rc, codec::SoundWriter& writer);
  int fill(RecChannel& rc, std::span<std::uint8_t> out, bool copy_alaw, Wait wait, EndReason* why);
  bool wait_for_voice(RecChannel& rc, std::size_t words, Wait wait, EndReason* why);
  bool time_limit_passed(const RecChannel& rc) const;
  void report_drops(RecChannel& rc, bool now);

  Tables& tables_;
  BoxCommands& commands_;
  EventQueue& events_;
  lib_logger& logger_;
  const platform::Clock* clock_;
  std::atomic<const StreamUsers*> stream_users_{nullptr};

  // Guards the per-channel state against creation and release; the voice
  // path only tries it and drops a record while it is taken.
  mutable std::shared_mutex table_lock_;
  std::atomic<bool> started_{false};
  std::atomic<bool> stopping_{false};
  int count_ = 0;
  std::unique_ptr<RxtxChannel[]> rxtx_;
  std::unique_ptr<RecChannel[]> rec_;
};

}  // namespace kelvane::tavolink
