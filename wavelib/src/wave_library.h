#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/audio.h"

namespace kelvane::dalvero {

class Player;
class Recorder;

// The library's one state: at most one playback and one recording.
class WaveLibrary {
 public:
  using BackendFactory = std::function<std::unique_ptr<platform::AudioBackend>()>;

  // Each playback and recording asks `backend` for its device (the default
  // follows KELVANE_AUDIO).
  explicit WaveLibrary(BackendFactory backend = platform::default_audio_backend);
  // Unloading: a sound still playing stops and a recording is completed.
  ~WaveLibrary();

  int init();
  int play_file_async(const std::filesystem::path& path);
  int play_state() const { return playing_; }
  int play_terminate();
  int rec_file_async(const std::filesystem::path& path);
  int rec_terminate();

 private:
  BackendFactory backend_;
  std::mutex mutex_;  // the host calls from one thread; this keeps each call whole
  std::atomic<int> playing_{0};
  std::unique_ptr<Player> player_;
  std::unique_ptr<platform::AudioBackend> rec_backend_;
  std::unique_ptr<Recorder> recorder_;
};

}  // namespace kelvane::dalvero
