/*
 * Imitates the timing of a sound device with the steady clock and keeps mixer settings in memory.
 * The output stream hands data to its sink first and then waits on a playback deadline; the input
 * stream waits until the requested sound would have been captured and then asks its source.
 * Stopping a stream sets a flag under its mutex and wakes the waiters, and later calls report
 * kNotOpen.
 */
#include "audio_virtual.h"

#include <algorithm>

#include "audio_backends.h"

namespace kelvane::platform {
namespace {

std::chrono::nanoseconds duration_of(const AudioFormat& format, std::uint64_t bytes) {
  const std::uint64_t bytes_per_second =
      std::uint64_t{format.sample_rate} * format.bytes_per_frame();
  // Whole seconds and the remainder are converted apart, so that multiplying by a billion does not
  // overflow on a long stream. At 48000 Hz and 4 bytes per frame, 480000 bytes give 2 s plus 96000
  // * 10^9 / 192000 = 500000000 ns, 2.5 s in all.
  return std::chrono::nanoseconds(bytes / bytes_per_second * 1'000'000'000ull +
                                  bytes % bytes_per_second * 1'000'000'000ull / bytes_per_second);
}

}  // namespace

std::byte silence_byte(const AudioFormat& format) {
  return format.bits_per_sample == 8 ? std::byte{0x80} : std::byte{0};
}

PacedOut::PacedOut(const AudioFormat& format, Sink sink)
    : format_(format), sink_(std::move(sink)) {}

AudioError PacedOut::write(std::span<const std::byte> frames) {
  std::unique_lock lock(mutex_);
  if (stopped_) return AudioError::kNotOpen;
  if (!whole_frames(format_, frames.size())) return AudioError::kBadFormat;
  if (!sink_(frames)) return AudioError::kIo;
  // After a gap the device had run dry: playing starts again now.
  played_until_ = std::max(played_until_, std::chrono::steady_clock::now()) +
                  duration_of(format_, frames.size());
  // With an idle stream, writing 2 s of sound blocks for about 1.5 s, while a 300 ms write returns
  // at once. The wait releases the mutex, which lets stop() in.
  cv_.wait_until(lock, played_until_ - kAhead, [this] { return stopped_; });
  return stopped_ ? AudioError::kNotOpen : AudioError::kOk;
}

AudioError PacedOut::drain() {
  std::unique_lock lock(mutex_);
  cv_.wait_until(lock, played_until_, [this] { return stopped_; });
  return stopped_ ? AudioError::kNotOpen : AudioError::kOk;
}

void PacedOut::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  cv_.notify_all();
}

PacedIn::PacedIn(const AudioFormat& format, Source source)
    : format_(format), source_(std::move(source)), started_(std::chrono::steady_clock::now()) {}

AudioError PacedIn::read(std::span<std::byte> frames) {
  std::unique_lock lock(mutex_);
  if (stopped_) return AudioError::kNotOpen;
  if (!whole_frames(format_, frames.size())) return AudioError::kBadFormat;
  // The last frame asked for exists once its time has come.
  cv_.wait_until(lock, started_ + duration_of(format_, captured_bytes_ + frames.size()),
                 [this] { return stopped_; });
  if (stopped_) return AudioError::kNotOpen;
  source_(frames);
  // The deadline comes from the total since the open, not from the last call, so a caller that
  // fell behind catches up without waiting.
  captured_bytes_ += frames.size();
  return AudioError::kOk;
}

void PacedIn::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  cv_.notify_all();
}

namespace {

class MemoryMixer final : public Mixer {
 public:
  using Element = MemoryMixers::Element;
  MemoryMixer(std::shared_ptr<std::mutex> mutex, Element* element)
      : mutex_(std::move(mutex)), element_(element) {}

 private:
  AudioError volume(unsigned* value) override;
  AudioError set_volume(unsigned value) override;
  AudioError muted(bool* value) override;
  AudioError set_muted(bool value) override;

  std::shared_ptr<std::mutex> mutex_;
  // Points into the table that mutex_ keeps alive. Map nodes do not move on insertion, so it stays
  // valid while further elements are added.
  Element* element_;
};

}  // namespace

std::unique_ptr<Mixer> MemoryMixers::open(std::string_view element) {
  std::lock_guard lock(shared_->mutex);
  auto it = shared_->elements.find(element);
  if (it == shared_->elements.end()) it = shared_->elements.emplace(element, Element{}).first;
  // The mixer shares the backend's table, so it stays valid after the backend.
  return std::make_unique<MemoryMixer>(std::shared_ptr<std::mutex>(shared_, &shared_->mutex),
                                       &it->second);
}

AudioError MemoryMixer::volume(unsigned* value) {
  std::lock_guard lock(*mutex_);
  *value = element_->volume;
  return AudioError::kOk;
}

AudioError MemoryMixer::set_volume(unsigned value) {
  std::lock_guard lock(*mutex_);
  // Larger values are clamped, not refused: 70000 is stored as 65535.
  element_->volume = std::min(value, 65535u);
  return AudioError::kOk;
}

AudioError MemoryMixer::muted(bool* value) {
  std::lock_guard lock(*mutex_);
  *value = element_->muted;
  return AudioError::kOk;
}

AudioError MemoryMixer::set_muted(bool value) {
  std::lock_guard lock(*mutex_);
  element_->muted = value;
  return AudioError::kOk;
}

}  // namespace kelvane::platform
