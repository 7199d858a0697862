/*
 * Feeds a loaded sound to an output stream on a thread of its own. stop raises a flag that the
 * write loop reads between slices, then joins. The destructor does the same, so the stream and the
 * samples are not freed while the thread uses them.
 */
#include "player.h"

#include <algorithm>
#include <span>

namespace kelvane::dalvero {

Player::Player(std::unique_ptr<platform::AudioBackend> backend,
               std::unique_ptr<platform::AudioOut> out, Sound sound, std::atomic<int>& playing)
    : backend_(std::move(backend)),
      out_(std::move(out)),
      sound_(std::move(sound)),
      playing_(playing) {}

Player::~Player() {
  stop();
}

void Player::start() {
  thread_ = std::thread([this] { run(); });
}

void Player::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void Player::run() {
  // Written in slices so that a stop takes effect quickly; the device is
  // used from this thread only.
  const std::size_t frame = sound_.format.bytes_per_frame();
  // 8000 samples per second in 16-bit mono make 400 frames, or 800 bytes. A rate below 20 divides
  // to 0, and an empty slice would never shorten rest, hence the minimum of one frame.
  const std::size_t slice = std::max<std::size_t>(frame, sound_.format.sample_rate / 20 * frame);
  std::span<const std::byte> rest(sound_.pcm);
  bool failed = false;
  while (!rest.empty() && !stop_ && !failed) {
    const std::size_t n = std::min(slice, rest.size());
    failed = out_->write(rest.first(n)) != platform::AudioError::kOk;
    rest = rest.subspan(n);
  }
  if (stop_ || failed) {
    out_->stop();
  } else {
    out_->drain();
  }
  // Comes last, because a new playback may begin as soon as the flag reads 0.
  playing_ = 0;
}

}  // namespace kelvane::dalvero
