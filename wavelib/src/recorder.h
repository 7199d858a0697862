#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/audio.h"

namespace kelvane::codec {
class SoundWriter;
}

namespace kelvane::dalvero {

// Records the input device as A-law (8000 samples per second, mono) into a
// wave file. The header follows each write and is completed when the
// recording stops, so a file cut short by a crash still reads to its end.
class Recorder {
 public:
  Recorder();
  ~Recorder();  // stops
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // False when the device cannot be opened or the file cannot be created.
  bool start(platform::AudioBackend& backend, const std::filesystem::path& path);
  // Stops capture, completes the header, closes the file.
  void stop();

 private:
  void run();

  std::unique_ptr<platform::AudioIn> in_;
  std::unique_ptr<codec::SoundWriter> writer_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kelvane::dalvero
