/*
 * Plays audio to channels along two separate paths. File play opens a file in start_play, notes in
 * on_play_request how many packets the box can take, and lets the periodic send_pass read and send
 * them; once the file has ended, a request that reports an empty box buffer opens the next list
 * entry or ends the play. Buffer play converts the caller's audio step by step into A-law words in
 * the channel's FIFO. Calls hold table_lock_ shared while they use a channel record, start and
 * stop take it exclusively to replace the records, and a channel's lock or buf_lock is taken after
 * it.
 */
#include "playback/play_engine.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "base/channel_gate.h"
#include "base/event_queue.h"
#include "base/lib_logger.h"
#include "base/tables.h"
#include "codec/g711.h"
#include "commands/box_commands.h"
#include "commands/command_sender.h"
#include "commands/play_packet.h"
#include "voice/rxtx_channel.h"

namespace kelvane::tavolink {
namespace {

constexpr std::size_t kMaxDigits = 31;
// The strnlen limit in play_list; it must not exceed the size of one name field in tq_index_files.
constexpr std::size_t kNameBytes = 260;

bool valid_digits(std::string_view digits) {
  return std::all_of(digits.begin(), digits.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '*' || c == '#' || (c >= 'A' && c <= 'D') ||
           (c >= 'a' && c <= 'd');
  });
}

int open_for_play(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// Up to out.size() bytes of the file; a read error counts as its end.
std::size_t read_some(int fd, std::span<std::uint8_t> out) {
  std::size_t got = 0;
  // Short reads are continued, because send_packets takes anything less than a full packet as the
  // end of the file.
  while (got < out.size()) {
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace

int play_bytes_per_two_samples(int format) {
  switch (format) {
    case TQ_RECFMT_PCM16:
      return 4;
    case TQ_RECFMT_ALAW:
    case TQ_RECFMT_ULAW:
      return 2;
    case TQ_RECFMT_OKIADPCM:
      return 1;
    default:
      return 0;
  }
}

// The state and requested fields are atomic because send_pass tests them before it takes the play
// lock, and playing reads the state without that lock.
struct PlayEngine::Channel {
  // The play lock: the file, its names and the list position. The sender
  // reads under it, so a file is never closed under a read.
  std::mutex lock;
  int fd = -1;
  std::vector<std::string> names;
  bool list_mode = false;
  std::size_t current = 0;
  std::atomic<int> state{0};
  std::atomic<int> eof{0};
  std::atomic<int> requested{0};

  // Buffer play: one caller at a time, with the converter's state.
  std::mutex buf_lock;
  // Each word holds two A-law samples, so 8000 words are 16000 samples, 2 s at 8 kHz.
  std::unique_ptr<word_fifo> fifo;
  std::atomic<int> buf_state{0};
  std::atomic<int> stop{0};
  std::atomic<int> format{0};
  std::atomic<float> gain_db{0.0f};
  std::atomic<float> linear_gain{1.0f};
  std::string digits;
  RecordFilter filter;
  codec::OkiDecoder oki;
};

PlayEngine::PlayEngine(const ChannelGate& gate, const Tables& tables, BoxCommands& commands,
                       CommandSender& sender, EventQueue& events, lib_logger& logger)
    : gate_(gate),
      tables_(tables),
      commands_(commands),
      command_sender_(sender),
      events_(events),
      logger_(logger) {}

PlayEngine::~PlayEngine() {
  stop(-1);
}

void PlayEngine::start(int channel_count) {
  std::unique_lock guard(table_lock_);
  if (started_) return;
  const int n = std::clamp(channel_count, 0, kMaxChannels);
  auto channels = std::make_unique<Channel[]>(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    channels[i].fifo = word_fifo::create(kFifoWords);
  channels_ = std::move(channels);
  count_ = n;
  started_ = true;
  // Released before the sender starts, since send_pass takes the same lock shared.
  guard.unlock();
  sender_.start_periodic("tq-play-send", kSenderPeriodMs, [this] { send_pass(); });
}

void PlayEngine::request_stop_all() {
  // Shared is enough for an atomic flag, and it has to be: a waiting buf_sync holds the lock
  // shared too, and an exclusive request would block behind the very call this flag is meant to
  // end.
  std::shared_lock guard(table_lock_);
  for (int i = 0; i < count_; ++i)
    channels_[i].stop = 1;
}

void PlayEngine::stop(int wait_ms) {
  request_stop_all();
  // The sender is stopped before the exclusive lock is taken, because a pass needs the lock shared
  // and could not finish otherwise. The exclusive lock then waits for calls still using a record
  // before the records are freed.
  sender_.stop(wait_ms);
  std::unique_lock guard(table_lock_);
  // A second stop, such as the destructor's after a release, ends here.
  if (!started_) return;
  for (int i = 0; i < count_; ++i) {
    std::lock_guard play(channels_[i].lock);
    close_file(channels_[i]);
  }
  started_ = false;
  count_ = 0;
  channels_.reset();
}

// Call with table_lock_ held; the pointer is valid only as long as the lock is, since stop frees
// the array.
PlayEngine::Channel* PlayEngine::channel(int index) const {
  if (!started_ || index < 0 || index >= count_) return nullptr;
  return &channels_[index];
}

void PlayEngine::close_file(Channel& ch) {
  if (ch.fd >= 0) ::close(ch.fd);
  ch.fd = -1;
}

// ---------------------------------------------------------------- file play

int PlayEngine::play_file(int index, const char* path, int option) {
  if (gate_.check(index) != 0) return -1;
  if (path == nullptr) return -2;
  return start_play(index, {std::string(path)}, false, option);
}

int PlayEngine::play_list(int index, const tq_index_files* files, int option) {
  if (gate_.check(index) != 0) return -1;
  if (files == nullptr || files->count <= 0) return -2;
  // Entries past kMaxFiles are ignored. The count is at least 1 here, which start_play relies on
  // when it opens the first name.
  const std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(files->count), kMaxFiles);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    // A name without its zero is read within its field.
    names.emplace_back(files->names[i], strnlen(files->names[i], kNameBytes));
  }
  return start_play(index, std::move(names), true, option);
}

int PlayEngine::start_play(int index, std::vector<std::string> names, bool list, int option) {
  std::shared_lock table(table_lock_);
  Channel* ch = channel(index);
  if (ch == nullptr) return -1;
  {
    std::lock_guard play(ch->lock);
    if (ch->state == 1) return -3;
    // Opened before the record is touched, so a failure returns -4 and leaves the channel as it
    // was. Later names of a list are not checked until their turn comes.
    const int fd = open_for_play(names.front());
    if (fd < 0) return -4;
    close_file(*ch);
    ch->fd = fd;
    ch->names = std::move(names);
    ch->list_mode = list;
    ch->current = 0;
    ch->eof = 0;
    // A request left from an earlier play must not send audio before the
    // box has the play-on command.
    ch->requested = 0;
    ch->state = 1;
  }
  commands_.play_start(index, option);
  return 0;
}

int PlayEngine::terminate(int index) {
  if (gate_.check(index) != 0) return -1;
  stop_channel(index);
  return 0;
}

void PlayEngine::stop_channel(int index) {
  std::shared_lock table(table_lock_);
  Channel* ch = channel(index);
  if (ch == nullptr) return;
  {
    std::lock_guard play(ch->lock);
    // No event is posted here, unlike in end_play. Closing under the play lock means that a burst
    // already being sent finishes first.
    ch->state = 0;
    close_file(*ch);
  }
  commands_.play_stop(index);
}

int PlayEngine::state(int index) {
  if (gate_.check(index) != 0) return -1;
  return playing(index) ? 1 : 0;
}

bool PlayEngine::playing(int index) const {
  // Does not wait while start or stop has the table; the channel then counts as not playing.
  std::shared_lock table(table_lock_, std::try_to_lock);
  if (!table.owns_lock()) return false;
  const Channel* ch = channel(index);
  return ch != nullptr && ch->state == 1;
}

void PlayEngine::on_play_request(int index, std::int32_t requested, int buffer_size) {
  std::shared_lock table(table_lock_);
  Channel* ch = channel(index);
  if (ch == nullptr) return;
  std::lock_guard play(ch->lock);
  // The clamped value is what the sender uses, while the end test below compares the box's own
  // figure with its buffer size.
  ch->requested = std::clamp<std::int32_t>(requested, 0, kMaxRequest);
  // The box has played all it had after the last byte went out.
  if (!ch->eof || requested != buffer_size || ch->state != 1) return;
  int reason = kEndPlayed;
  // The next file follows without a new play-on command, and the request just stored already lets
  // the sender start on it. A file that cannot be opened ends the whole list; the names after it
  // are not tried.
  if (ch->list_mode && ch->current + 1 < ch->names.size()) {
    close_file(*ch);
    ++ch->current;
    ch->fd = open_for_play(ch->names[ch->current]);
    if (ch->fd >= 0) {
      ch->eof = 0;
      return;
    }
    reason = kEndFileMissing;
  }
  end_play(index, *ch, reason);
}

// Under the channel's play lock.
void PlayEngine::end_play(int index, Channel& ch, int reason) {
  // The stop command goes out with the play lock still held. A host that answers the event with a
  // new play waits in start_play for that lock, so its play-on command cannot overtake this stop.
  ch.state = 0;
  close_file(ch);
  events_.post_event(TQEV_PLAYEND, index, reason, 0);
  commands_.play_stop(index);
  logger_.write(kLogDebug, "play end");
}

void PlayEngine::send_pass() {
  std::shared_lock table(table_lock_);
  for (int i = 0; i < count_; ++i) {
    Channel& ch = channels_[i];
    // Idle channels are passed over without taking their lock. The state is tested again under the
    // lock because the play may have been stopped in between. A request of 0 or 1 sends nothing
    // and stays until the next one replaces it.
    if (ch.state != 1 || ch.requested <= 1) continue;
    std::lock_guard play(ch.lock);
    if (ch.state != 1 || ch.fd < 0) continue;
    send_packets(i, ch);
  }
}

// Under the channel's play lock.
void PlayEngine::send_packets(int index, Channel& ch) {
  const int r = ch.requested;
  if (r <= 1) return;
  // A request for 10 packets sends 8, one for 3 sends 1, and one for 2 still sends 1 so that the
  // play moves on.
  const int n = r == 2 ? 1 : r - 2;
  const channel_entry& ce = tables_.channels[index];
  const int board = ce.board;
  const int in_box = ce.index_in_board;
  std::array<std::uint8_t, kPlayPacketAudio> audio;
  for (int k = 0; k < n; ++k) {
    // Refilled for each packet, so a short last read is padded with silence and not with the tail
    // of the packet before.
    audio.fill(kAlawSilence);
    const std::size_t got = read_some(ch.fd, audio);
    // With 512-byte packets, a 1300-byte file gives two full ones and one with 276 bytes and 236
    // of silence, which sets eof. A file of exactly 1024 bytes shows its end only at the next
    // read, which returns 0 and sends nothing.
    if (got < audio.size()) ch.eof = 1;
    if (got == 0) break;
    const auto packet = build_play_packet(in_box, audio);
    command_sender_.send_largedata(board, packet.data(), packet.size());
  }
  // Each request is spent by one burst; more audio waits for the box's next request.
  ch.requested = 0;
}

// ---------------------------------------------------------------- buffer play

int PlayEngine::buf_start(int index, int format) {
  if (gate_.check(index) != 0) return -1;
  std::shared_lock table(table_lock_);
  Channel* ch = channel(index);
  if (ch == nullptr || !ch->fifo) return -2;
  // Waits for a queueing call in progress, so the format and decoder state cannot change in the
  // middle of a buffer. The format is not checked here: with an unknown one, queueing returns 1.
  std::lock_guard buf(ch->buf_lock);
  ch->fifo->clear();
  ch->oki.reset();
  ch->format = format;
  ch->stop = 0;
  ch->buf_state = 1;
  return 0;
}

int PlayEngine::buf_finish(int index) {
  if (gate_.check(index) != 0) return -1;
  std::shared_lock table(table_lock_);
  Channel* ch = channel(index);
  if (ch == nullptr) return -2;
  // Works without buf_lock, which a waiting buf_sync holds; clearing buf_state is what ends that
  // wait. Audio already queued stays in the FIFO until the next buf_start.
  if (ch->buf_state == 1) {
    ch->stop = 0;
    ch->buf_state = 0;
  }
  return 0;
}

int PlayEngine::buf_async(int index, const char* data, int length) {
  if (gate_.check(index) != 0) return -1;
  std::shared_lock table(table_lock_);
  Channel* ch = channel(index);
  if (ch == nullptr || !ch->fifo) return -2;
  if (data == nullptr || length < 0) return -1;
  std::lock_guard buf(ch->buf_lock);
  return queue_buffer(
      *ch, {reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length)}, false);
}

int PlayEngine::buf_sync(int index, const char* data, int length) {
  if (gate_.check(index) != 0) return -1;
  std::shared_lock table(table_lock_);
  Channel* ch = channel(index);
  if (ch == nullptr || !ch->fifo) return -2;
  if (data == nullptr || length < 0) return -1;
  std::lock_guard buf(ch->buf_lock);
  return queue_buffer(
      *ch, {reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length)}, true);
}

int PlayEngine::queue_buffer(Channel& ch, std::span<const std::uint8_t> data, bool wait) {
  const int per_two = play_bytes_per_two_samples(ch.format);
  if (ch.buf_state != 1 || ch.stop || per_two == 0) return 1;
  word_fifo& fifo = *ch.fifo;
  if (!wait) {
    const std::size_t words = data.size() / static_cast<std::size_t>(per_two);
    // All or nothing for the asynchronous call: the room is checked for the whole buffer before
    // anything is converted. 1280 bytes of PCM16 need 1280 / 4 = 320 words.
    if (fifo.free_room() < words) return -11;
  }
  // One step is 320 samples, or 160 words, in any format: 640 bytes of PCM16, 320 of A-law or
  // u-law, 160 of OKI.
  const std::size_t step_bytes = kStepSamples * static_cast<std::size_t>(per_two) / 2;
  std::array<std::uint16_t, kStepSamples / 2> words{};
  for (std::size_t at = 0; at < data.size(); at += step_bytes) {
    const auto in = data.subspan(at, std::min(step_bytes, data.size() - at));
    const std::size_t n = convert_step(ch, in, words);
    if (wait) {
      // Only what takes audio from the FIFO makes room; when nothing does
      // for a while, the call ends instead of waiting for ever.
      std::size_t last_fill = fifo.count();
      auto progress = std::chrono::steady_clock::now();
      while (fifo.free_room() < n) {
        // Steps written before this point stay queued, so a result of 1 does not mean that nothing
        // was taken.
        if (ch.stop || ch.buf_state != 1) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        const std::size_t fill = fifo.count();
        const auto now = std::chrono::steady_clock::now();
        // Only a falling fill restarts the kStallMs limit. This caller holds buf_lock and is the
        // one writer, so the fill cannot rise while it waits.
        if (fill < last_fill) {
          last_fill = fill;
          progress = now;
        } else if (now - progress >= std::chrono::milliseconds(kStallMs)) {
          return 1;
        }
      }
    }
    // A step that does not fit is dropped.
    (void)fifo.write(std::span<const std::uint16_t>(words).first(n));
  }
  return 0;
}

std::size_t PlayEngine::convert_step(Channel& ch, std::span<const std::uint8_t> in,
                                     std::span<std::uint16_t> words) {
  std::array<std::int16_t, kStepSamples> samples{};
  std::size_t n = 0;
  switch (ch.format.load()) {
    case TQ_RECFMT_PCM16:
      // Low byte first; an odd byte at the end of the step is ignored.
      for (std::size_t i = 0; i + 1 < in.size() && n < samples.size(); i += 2)
        samples[n++] = static_cast<std::int16_t>(in[i] | in[i + 1] << 8);
      break;
    case TQ_RECFMT_ALAW:
      for (const auto b : in)
        samples[n++] = codec::alaw_decode(b);
      break;
    case TQ_RECFMT_ULAW:
      for (const auto b : in)
        samples[n++] = codec::ulaw_decode(b);
      break;
    case TQ_RECFMT_OKIADPCM:
      for (const auto b : in) {
        // The high half byte is the earlier sample. The decoder carries its state across steps and
        // calls until buf_start resets it.
        samples[n++] = ch.oki.decode_one(static_cast<std::uint8_t>(b >> 4));
        samples[n++] = ch.oki.decode_one(static_cast<std::uint8_t>(b & 0x0F));
      }
      break;
    default:
      return 0;
  }
  const std::span<std::int16_t> s(samples.data(), n);
  // A-law input is decoded and encoded again as well, because gain and filter work on linear
  // samples. The gain is read per step, so a change takes effect within a long buffer.
  apply_gain(ch.linear_gain, s);
  ch.filter.run(s);
  std::array<std::uint8_t, kStepSamples> alaw{};
  for (std::size_t i = 0; i < n; ++i)
    alaw[i] = codec::alaw_encode(s[i]);
  return pack_voice(std::span<const std::uint8_t>(alaw.data(), n), words);
}

std::size_t PlayEngine::queued_words(int index) const {
  std::shared_lock table(table_lock_);
  const Channel* ch = channel(index);
  return ch != nullptr && ch->fifo ? ch->fifo->count() : 0;
}

// ---------------------------------------------------------------- settings

int PlayEngine::set_digits(int index, const char** digits) {
  if (gate_.check(index) != 0) return -1;
  std::shared_lock table(table_lock_);
  Channel* ch = channel(index);
  if (digits == nullptr || ch == nullptr) return -2;
  // A null string is accepted and leaves the stored digits unchanged, while an empty one passes
  // the checks and clears them.
  if (*digits == nullptr) return 0;
  const std::string_view text(*digits);
  if (text.size() > kMaxDigits) {
    logger_.write(kLogError, "Validate digits fail: Term digits string too long");
    return -3;
  }
  if (!valid_digits(text)) {
    logger_.write(kLogError, "Validate digits fail: Invalid term digits");
    return -3;
  }
  // Shares the lock with the queueing calls, so this can wait for a running buf_sync.
  std::lock_guard buf(ch->buf_lock);
  ch->digits.assign(text);
  return 0;
}

// Decibels become an amplitude factor: 20 dB gives 10.0 and -20 dB gives 0.1. The dB value is kept
// beside it so that get_gain returns exactly what was set.
int PlayEngine::set_gain(int index, float gain_db) {
  if (gate_.check(index) != 0) return -1;
  std::shared_lock table(table_lock_);
  Channel* ch = channel(index);
  if (ch == nullptr) return -2;
  // The base gain is 0 dB.
  ch->linear_gain = std::pow(10.0f, gain_db / 20.0f);
  ch->gain_db = gain_db;
  return 0;
}

int PlayEngine::get_gain(int index, float* gain_db) {
  if (gate_.check(index) != 0) return -1;
  std::shared_lock table(table_lock_);
  const Channel* ch = channel(index);
  if (ch == nullptr || gain_db == nullptr) return -2;
  *gain_db = ch->gain_db;
  return 0;
}

}  // namespace kelvane::tavolink
