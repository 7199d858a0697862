#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "codec/codec.h"
#include "platform/clock.h"
#include "voice/agc.h"
#include "voice/record_filter.h"

namespace kelvane::tavolink {

struct RxtxChannel;

// States of a channel's recording. Starting is held while a start creates
// its file: the channel is taken, but not yet recording.
enum RecState : int { kRecIdle = 0, kRecStarting = 1, kRecRecording = 2 };

enum class RecordKind : int { kNone, kFile, kBuffer };

// The recording state of one channel.
//
// `lock` serialises starts, ends, stop requests and the stream commands of
// the channel; `fill_lock` admits one reader of the record FIFO at a time
// (the recording thread, or a buffer caller); `voice_lock` is held around
// the reader's look at the FIFO and its wait, so that a stop request is
// never missed. Order: fill_lock, lock, voice_lock. Numbers that other threads read
// without a lock are atomics.
class RecChannel {
 public:
  static constexpr std::size_t kStepWords = 160;         // 320 samples
  static constexpr std::size_t kMsAdpcmStepWords = 250;  // 500 samples
  static constexpr std::size_t kMaxStepWords = kMsAdpcmStepWords;

  void attach(int index, bool record_type, RxtxChannel* rxtx);

  int index() const { return index_; }
  bool record_type() const { return record_type_; }
  RxtxChannel& rxtx() const { return *rxtx_; }

  // Readies the codec state, the AGC (record lines) and the step for a new
  // recording with `code`; an unknown codec leaves no encoder. Under
  // fill_lock.
  void prepare(int code);
  // Turns `alaw` (a whole step) into `out`: the A-law bytes as they stand when
  // `copy_alaw` allows it, else decoded, AGC, gain, filter and encoded. The
  // result is the number of bytes written.
  std::size_t convert(std::span<const std::uint8_t> alaw, std::span<std::uint8_t> out,
                      bool copy_alaw);
  bool has_encoder() const { return encoder_ != nullptr; }

  // Wakes the reader for a stop request.
  void wake_reader();

  std::mutex lock;
  std::mutex voice_lock;
  std::condition_variable voice_or_stop;  // with voice_lock
  std::condition_variable state_changed;  // a start finished, or the recording went idle
  std::mutex fill_lock;

  std::atomic<int> state{kRecIdle};
  // One per recording: only the recording that is still current may end it.
  std::atomic<std::uint32_t> generation{0};
  RecordKind kind = RecordKind::kNone;  // under lock
  std::atomic<int> stop_request{0};
  std::atomic<int> pause{0};
  std::atomic<int> format{0};  // low 12 bits of the code
  std::atomic<bool> agc_switch{false};
  std::atomic<platform::Tick> start_tick{0};
  std::atomic<int> max_time_ms{0};
  std::atomic<float> gain_db{0.0f};
  std::atomic<float> linear_gain{1.0f};
  std::string terminate_digits;  // under lock
  int prerecord_ms = 0;          // under lock; stored, not connected to any voice
  // Voice bytes dropped on a full FIFO since the last report.
  std::atomic<std::uint32_t> dropped_bytes{0};
  platform::Tick last_drop_report = 0;  // under fill_lock
  // The thread of an asynchronous file recording; under lock, joined by the
  // next start or by the engine's stop.
  std::thread thread;

 private:
  int index_ = 0;
  bool record_type_ = false;
  RxtxChannel* rxtx_ = nullptr;
  // Under fill_lock.
  Agc agc_;
  RecordFilter filter_;
  std::unique_ptr<codec::Encoder> encoder_;
};

}  // namespace kelvane::tavolink
