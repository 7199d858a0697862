#include "recording/recording_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>
#include <vector>

#include <sys/resource.h>

#include "base/event_queue.h"
#include "base/lib_logger.h"
#include "base/tables.h"
#include "codec/format.h"
#include "codec/sound_writer.h"
#include "commands/box_commands.h"
#include "recording/rec_channel.h"
#include "voice/rxtx_channel.h"

namespace kelvane::tavolink {
namespace {

using codec::Format;

// Output bytes per FIFO word (two samples) for codes 0 to 3; 0 for the
// block codecs and unknown codes.
std::size_t bytes_per_word(int format) {
  switch (format) {
    case 0:
      return 4;
    case 1:
    case 2:
      return 2;
    case 3:
      return 1;
    default:
      return 0;
  }
}

// One chunk of a file recording: 320 samples' worth, or one block.
std::size_t chunk_bytes(Format format) {
  switch (format) {
    case Format::kMsAdpcm:
    case Format::kGsm610:
      return codec::block_size(format).bytes;
    default:
      return RecChannel::kStepWords * bytes_per_word(static_cast<int>(format));
  }
}

std::size_t chunk_samples(Format format) {
  switch (format) {
    case Format::kMsAdpcm:
    case Format::kGsm610:
      return codec::block_size(format).samples;
    default:
      return 2 * RecChannel::kStepWords;
  }
}

bool valid_digits(std::string_view digits) {
  return std::all_of(digits.begin(), digits.end(), [](char c) {
    return std::string_view("0123456789*#ABCDabcd").find(c) != std::string_view::npos;
  });
}

// Reads and drops everything in the ring (the reader's side only, so the
// receive thread may keep writing).
void discard(word_fifo& fifo) {
  std::array<std::uint16_t, RecChannel::kStepWords> scratch;
  for (std::size_t n = fifo.count(); n > 0; n = fifo.count()) {
    fifo.read(std::span(scratch.data(), std::min(n, scratch.size())));
  }
}

void raise_open_file_limit(lib_logger& logger) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = std::min<rlim_t>(RecordingEngine::kWantedOpenFiles, limit.rlim_max);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    limit.rlim_cur = wanted;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < RecordingEngine::kWantedOpenFiles) {
    logger.log(kLogWarn, "open file limit %llu leaves too few files for every channel",
               static_cast<unsigned long long>(limit.rlim_cur));
  }
}

}  // namespace

RecordingEngine::RecordingEngine(Tables& tables, BoxCommands& commands, EventQueue& events,
                                 lib_logger& logger, const platform::Clock& clock)
    : tables_(tables), commands_(commands), events_(events), logger_(logger), clock_(&clock) {}

void RecordingEngine::set_clock(const platform::Clock& clock) {
  clock_ = &clock;
}

RecordingEngine::~RecordingEngine() {
  stop(-1);
}

bool RecordingEngine::start(int channel_count, int prerecord_ms) {
  std::unique_lock guard(table_lock_);
  if (started_) return true;
  raise_open_file_limit(logger_);
  const int n = std::clamp(channel_count, 0, kMaxChannels);
  std::unique_ptr<RxtxChannel[]> rxtx;
  std::unique_ptr<RecChannel[]> rec;
  try {
    rxtx = std::make_unique<RxtxChannel[]>(static_cast<std::size_t>(n));
    rec = std::make_unique<RecChannel[]>(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    rxtx.reset();
  }
  bool ok = rxtx != nullptr;
  for (int i = 0; ok && i < n; ++i)
    ok = rxtx[i].create();
  if (!ok) {
    logger_.write(kLogCrit, "Fail to start rxtx module - allocate memory fail");
    return false;
  }
  logger_.write(kLogDebug, "Opening Dalvero module...");
  for (int i = 0; i < n; ++i) {
    rec[i].attach(i, tables_.channels[i].type == TQ_CHTYPE_RECORD, &rxtx[i]);
    rec[i].prerecord_ms = std::clamp(prerecord_ms, 0, kMaxPrerecordMs);
  }
  rxtx_ = std::move(rxtx);
  rec_ = std::move(rec);
  count_ = n;
  stopping_ = false;
  started_ = true;
  return true;
}

void RecordingEngine::stop(int wait_ms) {
  {
    std::shared_lock guard(table_lock_);
    if (!started_) return;
    stopping_ = true;
    for (int i = 0; i < count_; ++i)
      request_stop(rec_[i]);
  }

  // The recordings close their files on their own threads; buffer
  // recordings (no thread) are ended here once no caller is filling.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  bool all_idle = true;
  {
    std::shared_lock guard(table_lock_);
    for (int i = 0; i < count_; ++i) {
      int left = -1;
      if (wait_ms >= 0) {
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        left = static_cast<int>(std::max<std::int64_t>(rest.count(), 0));
      }
      if (!wait_idle(rec_[i], left)) all_idle = false;
    }
  }

  std::unique_lock guard(table_lock_);
  started_ = false;
  for (int i = 0; i < count_; ++i) {
    std::thread thread;
    {
      std::lock_guard channel_guard(rec_[i].lock);
      thread = std::move(rec_[i].thread);
    }
    if (!thread.joinable()) continue;
    if (all_idle) {
      thread.join();
    } else {
      thread.detach();
    }
  }
  if (!all_idle) {
    // A recording still writing (a stalled disk while the library unloads)
    // keeps its state: leaked on purpose, never freed under it.
    static_cast<void>(rec_.release());
    static_cast<void>(rxtx_.release());
  }
  rec_.reset();
  rxtx_.reset();
  count_ = 0;
}

RecChannel* RecordingEngine::channel(int index) const {
  if (!started_ || index < 0 || index >= count_) return nullptr;
  return &rec_[index];
}

bool RecordingEngine::valid(int index) const {
  return index >= 0 && index < tables_.channel_count && tables_.channels[index].open != 0;
}

// The idle check and the reservation are one step, so two callers never
// start one channel.
bool RecordingEngine::reserve(RecChannel& rc, RecordKind kind, std::uint32_t* generation) {
  std::lock_guard guard(rc.lock);
  if (rc.state != kRecIdle || stopping_) return false;
  rc.state = kRecStarting;
  rc.kind = kind;
  rc.stop_request = 0;
  *generation = ++rc.generation;
  return true;
}

bool RecordingEngine::begin(RecChannel& rc, int code, std::function<void()> thread_body) {
  std::lock_guard fill_guard(rc.fill_lock);
  rc.prepare(code);
  // Voice left from before the start is not part of this recording.
  discard(*rc.rxtx().record_fifo);
  // The first drop of a recording is reported at once.
  rc.last_drop_report = clock_->tick() - kDropReportMs;

  std::lock_guard guard(rc.lock);
  rc.start_tick = clock_->tick();
  rc.state = kRecRecording;
  commands_.stream_on(rc.index());
  channel_entry& ce = tables_.channels[rc.index()];
  ce.watchdog_voice_seen = 0;
  ce.watchdog_tick = clock_->tick();
  ce.watchdog_retries = 0;
  // A stop that waits for a start in progress looks again.
  rc.state_changed.notify_all();
  if (!thread_body) return true;
  // Started under the lock: the thread cannot end the recording before its
  // handle is stored. The last recording's thread has already ended its
  // recording and is only returning: the new thread joins it, so the caller
  // does not wait for that.
  auto previous = std::make_shared<std::thread>(std::move(rc.thread));
  try {
    rc.thread = std::thread([previous, body = std::move(thread_body)] {
      if (previous->joinable()) previous->join();
      body();
    });
  } catch (const std::system_error&) {
    rc.thread = std::move(*previous);
    return false;
  }
  return true;
}

// Ends the recording `generation` (or a start of it that failed); a later
// recording of the channel is left alone. An end event is queued in the same
// step as the channel goes idle: a host that takes the event can start the
// next recording at once, and a stop that waits for idle returns with the
// event queued, before any later start.
void RecordingEngine::end(RecChannel& rc, std::uint32_t generation,
                          std::optional<int> record_end_param) {
  std::lock_guard guard(rc.lock);
  if (rc.generation != generation || rc.state == kRecIdle) return;
  const bool streamed = rc.state == kRecRecording;
  rc.state = kRecIdle;
  rc.kind = RecordKind::kNone;
  if (record_end_param) {
    events_.post_event(tq_event{TQEV_RECORDEND, rc.index(), *record_end_param, 0});
  }
  if (streamed) apply_stream_off_rule(rc);
  // Under the lock: a waiter cannot free the channel before this returns.
  rc.state_changed.notify_all();
}

void RecordingEngine::apply_stream_off_rule(RecChannel& rc) {
  if (rc.state == kRecRecording) return;
  const StreamUsers* users = stream_users_.load();
  if (users != nullptr &&
      (users->pc_listen_channel() == rc.index() || users->web_monitor_listens(rc.index()))) {
    return;
  }
  commands_.stream_off(rc.index());
}

void RecordingEngine::request_stop(RecChannel& rc) {
  std::lock_guard guard(rc.lock);
  rc.pause = 0;
  rc.stop_request = 1;
  rc.wake_reader();
}

// Waits for the channel to go idle; a buffer recording, which has no thread
// of its own, is ended here once no caller is filling from it.
bool RecordingEngine::wait_idle(RecChannel& rc, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::unique_lock guard(rc.lock);
  while (rc.state != kRecIdle) {
    rc.pause = 0;
    rc.stop_request = 1;
    rc.wake_reader();
    if (rc.kind == RecordKind::kBuffer && rc.state == kRecRecording) {
      const std::uint32_t generation = rc.generation;
      guard.unlock();
      { std::lock_guard fill_guard(rc.fill_lock); }
      end(rc, generation);
      guard.lock();
      continue;
    }
    if (timeout_ms < 0) {
      rc.state_changed.wait(guard);
    } else if (rc.state_changed.wait_until(guard, deadline) == std::cv_status::timeout) {
      return rc.state == kRecIdle;
    }
  }
  return true;
}

// --- file recordings --------------------------------------------------------

int RecordingEngine::record_file(int index, const char* path, int code, bool wave, bool async) {
  std::shared_lock table(table_lock_);
  RecChannel* rc = channel(index);
  if (rc == nullptr || !valid(index) || path == nullptr) return -1;
  std::uint32_t generation = 0;
  if (!reserve(*rc, RecordKind::kFile, &generation)) return -1;
  try {
    std::unique_ptr<codec::SoundWriter> created;
    const auto container = wave ? codec::Container::kWave : codec::Container::kRaw;
    if (codec::SoundWriter::create(path, code, container, codec::Existing::kReplace, &created) !=
        codec::WaveError::kOk) {
      end(*rc, generation);
      return -1;
    }
    const std::shared_ptr<codec::SoundWriter> writer = std::move(created);
    rc->agc_switch = (code & codec::kRecordFlagAgc) != 0;
    if (!async) {
      begin(*rc, code, {});
      run_file(*rc, generation, *writer, false);
      return 0;
    }
    if (!begin(*rc, code,
               [this, rc, generation, writer] { run_file(*rc, generation, *writer, true); })) {
      writer->close();
      end(*rc, generation);
      return -1;
    }
    return 0;
  } catch (...) {
    end(*rc, generation);
    return -1;
  }
}

void RecordingEngine::run_file(RecChannel& rc, std::uint32_t generation, codec::SoundWriter& writer,
                               bool async) {
  EndReason why = EndReason::kStopped;
  try {
    why = record_loop(rc, writer);
  } catch (...) {
    writer.close();
    logger_.log(kLogError, "dev%d: Recording ended by an internal failure", rc.index());
  }
  if (async) {
    end(rc, generation, why == EndReason::kTimeLimit ? 2 : 0);
  } else {
    end(rc, generation);
  }
}

RecordingEngine::EndReason RecordingEngine::record_loop(RecChannel& rc,
                                                        codec::SoundWriter& writer) {
  const codec::Format format = writer.format();
  std::vector<std::uint8_t> chunk(chunk_bytes(format));
  // Chunks go to the file a few times a second rather than one by one: 960
  // recordings then cost the disk and the CPU a fraction of the system calls.
  const std::size_t chunks_per_write =
      std::max<std::size_t>(1, kWriteMs * 8 / chunk_samples(format));
  std::vector<std::uint8_t> pending;
  pending.reserve(chunks_per_write * chunk.size());
  platform::Tick last_write = clock_->tick();
  bool write_failed = false;
  // Appends what is pending; true when something was written.
  const auto flush = [&] {
    if (pending.empty()) return false;
    if (writer.append(pending) != codec::WaveError::kOk && !write_failed) {
      write_failed = true;
      logger_.log(kLogError, "dev%d: Write record file fail", rc.index());
    }
    pending.clear();
    return true;
  };
  const std::size_t chunk_words = chunk_samples(format) / 2;
  EndReason why = EndReason::kStopped;
  for (;;) {
    std::lock_guard fill_guard(rc.fill_lock);
    if (rc.stop_request || time_limit_passed(rc)) {
      why = rc.stop_request ? EndReason::kStopped : EndReason::kTimeLimit;
      // Whole chunks that came before the end still belong to the call; a
      // piece of a chunk does not.
      for (std::size_t left = rc.rxtx().record_fifo->count(); left >= chunk_words;
           left -= chunk_words) {
        EndReason ignored;
        if (fill(rc, chunk, true, Wait::kNone, &ignored) != 0) break;
        pending.insert(pending.end(), chunk.begin(), chunk.end());
      }
      break;
    }
    std::fill(chunk.begin(), chunk.end(), 0);
    const int filled = fill(rc, chunk, true, Wait::kRecordThread, &why);
    if (filled != 0) {
      // A stop or the time limit: the top of the loop ends the recording.
      if (filled == 1 && (rc.stop_request || time_limit_passed(rc))) continue;
      break;
    }
    pending.insert(pending.end(), chunk.begin(), chunk.end());
    const bool overdue = platform::ticks_since(last_write, clock_->tick()) >= kMaxWriteGapMs;
    if (!overdue && pending.size() < chunks_per_write * chunk.size()) continue;
    // The header follows every write, after the data it counts: a crash then
    // loses only what was still pending, and the file never claims audio
    // that is not on disk.
    if (flush()) writer.refresh_header();
    last_write = clock_->tick();
  }
  {
    std::lock_guard fill_guard(rc.fill_lock);
    report_drops(rc, true);
  }
  flush();
  if (writer.close() != codec::WaveError::kOk && !write_failed) {
    logger_.log(kLogError, "dev%d: Write record file fail", rc.index());
  }
  return why;
}

// --- filling ------------------------------------------------------------------

// Fills `out` from the record FIFO: one block for the block codecs (out must
// hold it), else as many whole FIFO words as fit, in steps of 320 samples.
// 0 filled; 1 stopped (stop request, time limit or unknown codec); -2 the
// FIFO could not be read. Under fill_lock.
int RecordingEngine::fill(RecChannel& rc, std::span<std::uint8_t> out, bool copy_alaw, Wait wait,
                          EndReason* why) {
  if (!rc.has_encoder()) return 1;
  const int format = rc.format;
  std::size_t total_words = 0;
  std::size_t step = RecChannel::kStepWords;
  if (format == static_cast<int>(Format::kMsAdpcm)) {
    total_words = step = RecChannel::kMsAdpcmStepWords;
  } else if (format == static_cast<int>(Format::kGsm610)) {
    total_words = RecChannel::kStepWords;
  } else {
    total_words = out.size() / bytes_per_word(format);
  }

  std::array<std::uint16_t, RecChannel::kMaxStepWords> words;
  std::array<std::uint8_t, 2 * RecChannel::kMaxStepWords> alaw;
  std::size_t out_pos = 0;
  for (std::size_t done = 0; done < total_words;) {
    const std::size_t n = std::min(step, total_words - done);
    if (!wait_for_voice(rc, n, wait, why)) return 1;
    if (rc.rxtx().record_fifo->read(std::span(words.data(), n)) != 0) {
      logger_.log(kLogError, "dev%d: Read fifo data fail when recording", rc.index());
      *why = EndReason::kReadFailed;
      return -2;
    }
    unpack_voice(std::span(words.data(), n), std::span(alaw.data(), 2 * n));
    out_pos += rc.convert(std::span(alaw.data(), 2 * n), out.subspan(out_pos), copy_alaw);
    done += n;
  }
  return 0;
}

bool RecordingEngine::wait_for_voice(RecChannel& rc, std::size_t words, Wait wait, EndReason* why) {
  word_fifo& fifo = *rc.rxtx().record_fifo;
  if (wait == Wait::kNone) return fifo.count() >= words;
  for (;;) {
    report_drops(rc, false);
    std::unique_lock guard(rc.voice_lock);
    if (rc.stop_request) {
      *why = EndReason::kStopped;
      return false;
    }
    if (time_limit_passed(rc)) {
      *why = EndReason::kTimeLimit;
      return false;
    }
    if (fifo.count() >= words) return true;
    // A stop request wakes us at once. Voice is looked for periodically:
    // the receive threads never stop to wake anyone.
    int wait_ms = wait == Wait::kRecordThread ? kReadPeriodMs : kPollMs;
    if (const int max_ms = rc.max_time_ms; max_ms > 0) {
      const std::int64_t left =
          static_cast<std::int64_t>(max_ms) - platform::ticks_since(rc.start_tick, clock_->tick());
      wait_ms = static_cast<int>(std::clamp<std::int64_t>(left + 1, 1, wait_ms));
    }
    rc.voice_or_stop.wait_for(guard, std::chrono::milliseconds(wait_ms));
  }
}

bool RecordingEngine::time_limit_passed(const RecChannel& rc) const {
  const int max_ms = rc.max_time_ms;
  return max_ms > 0 &&
         platform::ticks_since(rc.start_tick, clock_->tick()) > static_cast<std::uint32_t>(max_ms);
}

// Dropped voice is logged at most once a second per channel, with a count,
// by the reader: never by the receive thread.
void RecordingEngine::report_drops(RecChannel& rc, bool now) {
  if (rc.dropped_bytes.load(std::memory_order_relaxed) == 0) return;
  const platform::Tick tick = clock_->tick();
  if (!now && platform::ticks_since(rc.last_drop_report, tick) < kDropReportMs) return;
  rc.last_drop_report = tick;
  const std::uint32_t bytes = rc.dropped_bytes.exchange(0);
  logger_.log(kLogAlert, "dev%d: Record fifo is full when writing, data (%u) will miss.",
              rc.index(), bytes);
}

// --- buffer recordings -------------------------------------------------------

int RecordingEngine::buf_start(int index, int code) {
  std::shared_lock table(table_lock_);
  if (!valid(index)) return -1;
  RecChannel* rc = channel(index);
  if (rc == nullptr) return -2;
  std::uint32_t generation = 0;
  if (!reserve(*rc, RecordKind::kBuffer, &generation)) return -3;
  // The AGC switch stays as the last file recording left it.
  try {
    begin(*rc, code, {});
  } catch (...) {
    end(*rc, generation);
    return -1;
  }
  return 0;
}

int RecordingEngine::buf_fill(int index, char* buffer, int length, bool async) {
  std::shared_lock table(table_lock_);
  if (!valid(index)) return -1;
  RecChannel* rc = channel(index);
  if (rc == nullptr) return -2;
  if (buffer == nullptr || length <= 0) return -1;

  std::lock_guard fill_guard(rc->fill_lock);
  {
    std::lock_guard guard(rc->lock);
    if (rc->state != kRecRecording) return 1;
    if (rc->kind != RecordKind::kBuffer) return -1;
  }
  const int format = rc->format;
  std::size_t usable = 0;
  if (format == static_cast<int>(Format::kMsAdpcm) || format == static_cast<int>(Format::kGsm610)) {
    if (async) return 1;
    // Exactly one block per call, and never past the caller's buffer.
    usable = codec::block_size(static_cast<Format>(format)).bytes;
    if (static_cast<std::size_t>(length) < usable) return -1;
  } else if (const std::size_t per_word = bytes_per_word(format); per_word != 0) {
    usable = static_cast<std::size_t>(length) / per_word * per_word;
    if (usable == 0) return -1;
    if (async && rc->rxtx().record_fifo->count() < usable / per_word) return -11;
  } else {
    return 1;  // unknown codec
  }
  EndReason why = EndReason::kStopped;
  return fill(*rc, std::span(reinterpret_cast<std::uint8_t*>(buffer), usable), !async,
              Wait::kCaller, &why);
}

int RecordingEngine::buf_finish(int index) {
  std::shared_lock table(table_lock_);
  if (!valid(index)) return -1;
  RecChannel* rc = channel(index);
  if (rc == nullptr) return -2;
  std::uint32_t generation = 0;
  {
    std::lock_guard guard(rc->lock);
    if (rc->state != kRecRecording || rc->kind != RecordKind::kBuffer) return 0;
    generation = rc->generation;
    rc->stop_request = 1;
    rc->wake_reader();
  }
  { std::lock_guard fill_guard(rc->fill_lock); }
  end(*rc, generation);
  return 0;
}

// --- state and stop requests -------------------------------------------------

int RecordingEngine::state(int index) {
  std::shared_lock table(table_lock_);
  RecChannel* rc = channel(index);
  if (rc == nullptr || !valid(index)) return -1;
  return rc->state == kRecIdle ? 0 : 2;
}

int RecordingEngine::terminate(int index) {
  std::shared_lock table(table_lock_);
  RecChannel* rc = channel(index);
  if (rc == nullptr || !valid(index)) return -1;
  tables_.channels[index].take_voice_on = 0;
  request_stop(*rc);
  return 0;
}

int RecordingEngine::terminate_sync(int index) {
  std::shared_lock table(table_lock_);
  RecChannel* rc = channel(index);
  if (rc == nullptr || !valid(index)) return -1;
  tables_.channels[index].take_voice_on = 0;
  wait_idle(*rc, -1);
  return 0;
}

int RecordingEngine::set_options(int index, const tq_record_options* options) {
  std::shared_lock table(table_lock_);
  RecChannel* rc = channel(index);
  if (rc == nullptr || !valid(index)) return -1;
  if (options == nullptr) return -2;
  std::string digits;
  if (options->terminate_digits != nullptr) {
    digits = options->terminate_digits;
    if (digits.size() > kMaxDigits) {
      logger_.write(kLogError, "Validate digits fail: Term digits string too long");
      return -3;
    }
    if (!valid_digits(digits)) {
      logger_.write(kLogError, "Validate digits fail: Invalid term digits");
      return -3;
    }
  }
  std::lock_guard guard(rc->lock);
  rc->terminate_digits = std::move(digits);
  // A negative time is no limit, not an instant end.
  rc->max_time_ms = std::max(options->max_time_ms, 0);
  rc->prerecord_ms = std::clamp(options->prerecord_ms, 0, kMaxPrerecordMs);
  return 0;
}

int RecordingEngine::set_gain(int index, float gain_db) {
  std::shared_lock table(table_lock_);
  if (!valid(index)) return -1;
  RecChannel* rc = channel(index);
  if (rc == nullptr) return -2;
  if (!std::isfinite(gain_db)) return -1;
  constexpr float kBaseGainDb = 0.0f;
  rc->linear_gain = std::pow(10.0f, (gain_db - kBaseGainDb) / 20.0f);
  rc->gain_db = gain_db;
  return 0;
}

int RecordingEngine::get_gain(int index, float* gain_db) {
  std::shared_lock table(table_lock_);
  if (!valid(index)) return -1;
  RecChannel* rc = channel(index);
  if (rc == nullptr) return -2;
  if (gain_db == nullptr) return -1;
  *gain_db = rc->gain_db;
  return 0;
}

int RecordingEngine::set_pause(int index, bool on) {
  std::shared_lock table(table_lock_);
  RecChannel* rc = channel(index);
  if (rc == nullptr || !valid(index)) return -1;
  rc->pause = on ? 1 : 0;
  return 0;
}

// --- the voice path and the stream ---------------------------------------------

void RecordingEngine::push_voice(int index, std::span<const std::uint8_t> alaw) {
  std::shared_lock table(table_lock_, std::try_to_lock);
  if (!table.owns_lock() || !started_ || index < 0 || index >= count_) return;
  tables_.channels[index].watchdog_voice_seen = 1;
  RecChannel& rc = rec_[index];
  if (rc.state.load(std::memory_order_acquire) != kRecRecording || rc.pause) return;

  std::array<std::uint16_t, 80> words;
  const std::size_t n = pack_voice(alaw.first(std::min<std::size_t>(alaw.size(), 160)), words);
  const std::span<const std::uint16_t> record(words.data(), n);
  word_fifo& fifo = *rc.rxtx().record_fifo;
  if (fifo.write(record) != 0) {
    rc.dropped_bytes.fetch_add(static_cast<std::uint32_t>(2 * n), std::memory_order_relaxed);
  }
  channel_entry& ce = tables_.channels[index];
  if (ce.take_voice_on && ce.take_voice) ce.take_voice->write(record);
}

std::size_t RecordingEngine::queued_words(int index) const {
  std::shared_lock table(table_lock_);
  RecChannel* rc = channel(index);
  return rc == nullptr ? 0 : rc->rxtx().record_fifo->count();
}

bool RecordingEngine::is_recording(int index) const {
  std::shared_lock table(table_lock_, std::try_to_lock);
  if (!table.owns_lock() || !started_ || index < 0 || index >= count_) return false;
  return rec_[index].state == kRecRecording;
}

void RecordingEngine::stream_watchdog(int index) {
  std::shared_lock table(table_lock_, std::try_to_lock);
  if (!table.owns_lock() || !started_ || index < 0 || index >= count_) return;
  RecChannel& rc = rec_[index];
  if (rc.state != kRecRecording) return;
  channel_entry& ce = tables_.channels[index];
  std::lock_guard guard(rc.lock);
  if (rc.state != kRecRecording || ce.watchdog_voice_seen || ce.watchdog_retries >= kMaxResends) {
    return;
  }
  const platform::Tick now = clock_->tick();
  if (now < ce.watchdog_tick) ce.watchdog_tick = now;  // the tick wrapped
  if (now - ce.watchdog_tick >= kResendAfterMs) {
    commands_.stream_on(index);
    ++ce.watchdog_retries;
    ce.watchdog_tick = now;
    logger_.write(kLogDebug, "resend rec start");
  }
}

void RecordingEngine::stream_on_if_wanted(int index) {
  std::shared_lock table(table_lock_);
  RecChannel* rc = channel(index);
  if (rc == nullptr) return;
  std::lock_guard guard(rc->lock);
  const StreamUsers* users = stream_users_.load();
  const bool listened = users != nullptr &&
                        (users->pc_listen_channel() == index || users->web_monitor_listens(index));
  if (rc->state == kRecRecording || listened) commands_.stream_on(index);
}

void RecordingEngine::stream_off_if_unused(int index) {
  std::shared_lock table(table_lock_);
  RecChannel* rc = channel(index);
  if (rc == nullptr) return;
  std::lock_guard guard(rc->lock);
  apply_stream_off_rule(*rc);
}

}  // namespace kelvane::tavolink
