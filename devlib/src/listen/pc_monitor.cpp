/*
 * Plays one channel's voice on the PC's audio output. Records arrive through push_voice, which
 * packs them into a FIFO; the player thread takes whole buffers out through fill, decodes them and
 * writes them to the device. fifo_lock_ guards the FIFO on both sides and also covers the change
 * of channel in start. prepare makes the FIFO that the others need, and without it records are
 * dropped and the player gets filler bytes.
 */
#include "listen/pc_monitor.h"

#include <array>
#include <cstring>
#include <thread>
#include <vector>

#include "base/lib_logger.h"
#include "codec/g711.h"
#include "commands/box_commands.h"
#include "platform/audio.h"
#include "voice/rxtx_channel.h"

namespace kelvane::tavolink {
namespace {

constexpr std::size_t kRecordBytes = 160;
constexpr platform::AudioFormat kPcmFormat{8000, 1, 16};

}  // namespace

// One listening session's output stream and its thread. The thread fills a
// buffer, decodes it and writes it; write() returns once the device has
// room, which paces the loop at the device's rate.
class PcMonitor::Player {
 public:
  Player(PcMonitor& monitor, std::unique_ptr<platform::AudioBackend> backend,
         std::unique_ptr<platform::AudioOut> out)
      : monitor_(monitor), backend_(std::move(backend)), out_(std::move(out)) {
    thread_ = std::thread([this] { run(); });
  }
  // stop_ is set before the output is stopped, so a write that fails because of the stop is not
  // reported as a device failure. The join comes before the members go, since the thread still
  // uses them.
  ~Player() {
    stop_ = true;
    out_->stop();
    thread_.join();
  }

 private:
  void run() {
    std::array<std::uint8_t, kBufferBytes> alaw{};
    std::vector<std::byte> pcm(kBufferBytes * 2);
    while (!stop_) {
      // The result is ignored on purpose: a buffer of filler is written too, so the device keeps
      // pacing the loop while no voice arrives.
      monitor_.fill(alaw);
      for (std::size_t i = 0; i < kBufferBytes; ++i) {
        const std::int16_t s = codec::alaw_decode(alaw[i]);
        std::memcpy(&pcm[2 * i], &s, 2);
      }
      const platform::AudioError error = out_->write(pcm);
      if (error != platform::AudioError::kOk) {
        // A device that failed takes no more voice; a stop ends quietly.
        if (!stop_) monitor_.player_failed(error);
        return;
      }
    }
  }

  PcMonitor& monitor_;
  // Declared before out_, so it is destroyed after the stream it opened.
  std::unique_ptr<platform::AudioBackend> backend_;
  std::unique_ptr<platform::AudioOut> out_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

PcMonitor::PcMonitor(BoxCommands& commands, lib_logger& logger, BackendFactory backends)
    : commands_(commands), logger_(logger), backends_(std::move(backends)) {}

PcMonitor::~PcMonitor() {
  shutdown();
}

void PcMonitor::set_other_stream_users(std::function<bool(int channel)> in_use) {
  other_users_ = std::move(in_use);
}

void PcMonitor::prepare() {
  std::lock_guard guard(fifo_lock_);
  fifo_ = word_fifo::create(kFifoUnits);
  listening_ = false;
  channel_ = 0;
}

void PcMonitor::shutdown() {
  // Must come before fifo_lock_ is taken: the join waits for a thread that may itself be waiting
  // for that lock in fill.
  close_player();
  listening_ = false;
  channel_ = 0;
  std::lock_guard guard(fifo_lock_);
  fifo_.reset();
}

bool PcMonitor::stream_needed_elsewhere(int channel) const {
  // With no check set, nobody else counts as a user and the box's stream is switched off.
  return other_users_ && other_users_(channel);
}

bool PcMonitor::listening_to(int channel) const {
  return listening_ && channel_ == channel;
}

bool PcMonitor::player_running() const {
  return player_exists_;
}

// Returns 0 even when the output cannot be opened: the failure is logged and the session counts as
// listening without a player. A start while listening only moves the session to the new channel
// and keeps the player as it is.
int PcMonitor::start(int channel) {
  if (listening_) {
    const int old = channel_;
    if (old == channel) return 0;
    if (!stream_needed_elsewhere(old)) commands_.stream_off(old);
  }
  {
    // Clearing and switching happen under one lock, so no record of the old channel can enter
    // after the clear.
    std::lock_guard guard(fifo_lock_);
    if (fifo_) fifo_->clear();
    channel_ = channel;
  }
  commands_.stream_on(channel);
  if (listening_) return 0;
  listening_ = true;

  std::unique_ptr<platform::AudioBackend> backend = backends_ ? backends_() : nullptr;
  std::unique_ptr<platform::AudioOut> out;
  const platform::AudioError error =
      backend ? backend->open_out(kPcmFormat, &out) : platform::AudioError::kNoDevice;
  if (error != platform::AudioError::kOk) {
    logger_.log(kLogError, "waveOutOpen fail (%d)", static_cast<int>(error));
    return 0;
  }
  player_ = std::make_unique<Player>(*this, std::move(backend), std::move(out));
  player_exists_ = true;
  return 0;
}

int PcMonitor::stop() {
  if (!listening_) return 0;
  const int channel = channel_;
  if (!stream_needed_elsewhere(channel)) commands_.stream_off(channel);
  close_player();
  listening_ = false;
  channel_ = 0;
  return 0;
}

// Called on the player's own thread, so it only lowers the flag; destroying the player here would
// make the thread join itself. The object stays until close_player.
void PcMonitor::player_failed(platform::AudioError error) {
  player_exists_ = false;
  logger_.log(kLogError, "waveOutWrite fail (%d)", static_cast<int>(error));
}

void PcMonitor::close_player() {
  player_exists_ = false;
  player_.reset();
}

void PcMonitor::push_voice(int channel, std::span<const std::uint8_t> alaw) {
  // Cheap early exit without the lock for records nobody plays. Only full records pass, since the
  // units array is sized for exactly 160 bytes, two to a unit.
  if (!player_exists_ || !listening_to(channel) || alaw.size() != kRecordBytes) return;
  std::array<std::uint16_t, kRecordBytes / 2> units{};
  pack_voice(alaw, units);
  std::lock_guard guard(fifo_lock_);
  // Checked again under the lock: a switch of channel empties the FIFO there.
  if (!fifo_ || channel_ != channel) return;
  // A record that does not fit is logged and dropped, and the receiving thread does not wait for
  // room.
  if (fifo_->write(units) != 0) {
    logger_.log(kLogAlert, "Scplay fifo is full when writing, data (%d) will miss.",
                static_cast<int>(kRecordBytes));
  }
}

bool PcMonitor::fill(std::span<std::uint8_t, kBufferBytes> out) {
  std::lock_guard guard(fifo_lock_);
  if (!fifo_) {
    std::fill(out.begin(), out.end(), std::uint8_t{0x55});
    return false;
  }
  return fill_buffer(*fifo_, out);
}

bool PcMonitor::fill_buffer(word_fifo& fifo, std::span<std::uint8_t, kBufferBytes> out) {
  std::array<std::uint16_t, kBufferBytes / 2> units{};
  // The count is checked first so that a partial buffer stays in the FIFO: with one unit too few
  // nothing is read, and the voice plays once the rest has come.
  if (fifo.count() < units.size() || fifo.read(units) != 0) {
    std::fill(out.begin(), out.end(), std::uint8_t{0x55});
    return false;
  }
  unpack_voice(units, out);
  return true;
}

}  // namespace kelvane::tavolink
