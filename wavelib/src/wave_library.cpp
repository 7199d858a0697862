/*
 * Holds the current playback and recording and turns their outcomes into return codes. Both are
 * started and ended under one mutex, while play_state reads just the atomic flag, so polling does
 * not wait for a file that is being loaded. A start keeps its object only once the device has
 * opened, so a failure leaves nothing to end.
 */
#include "wave_library.h"

#include "player.h"
#include "recorder.h"
#include "sound_file.h"

namespace kelvane::dalvero {

WaveLibrary::WaveLibrary(BackendFactory backend) : backend_(std::move(backend)) {}

WaveLibrary::~WaveLibrary() {
  play_terminate();
  rec_terminate();
}

int WaveLibrary::init() {
  playing_ = 0;
  return 0;
}

int WaveLibrary::play_file_async(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  if (playing_) return -1;
  player_.reset();  // the previous player has finished; this joins it
  auto sound = load_sound(path);
  if (!sound) return -2;
  auto backend = backend_();
  std::unique_ptr<platform::AudioOut> out;
  if (!backend || backend->open_out(sound->format, &out) != platform::AudioError::kOk || !out) {
    return -2;
  }
  player_ =
      std::make_unique<Player>(std::move(backend), std::move(out), std::move(*sound), playing_);
  // Set before the thread starts: a very short sound could otherwise clear the flag first and
  // leave it stuck at 1.
  playing_ = 1;
  player_->start();
  return 0;
}

int WaveLibrary::play_terminate() {
  std::lock_guard lock(mutex_);
  player_.reset();
  playing_ = 0;
  return 0;
}

int WaveLibrary::rec_file_async(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  if (recorder_) return -1;
  auto backend = backend_();
  if (!backend) return -1;
  auto recorder = std::make_unique<Recorder>();
  if (!recorder->start(*backend, path)) return -1;
  rec_backend_ = std::move(backend);
  recorder_ = std::move(recorder);
  return 0;
}

int WaveLibrary::rec_terminate() {
  std::lock_guard lock(mutex_);
  if (recorder_) recorder_->stop();
  // The recorder goes before the backend that opened its input.
  recorder_.reset();
  rec_backend_.reset();
  return 0;
}

}  // namespace kelvane::dalvero
