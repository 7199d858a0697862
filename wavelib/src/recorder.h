#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/audio.h"

namespace kelvane::dalvero {

// Records the input device as A-law (8000 samples per second, mono) into a
// wave file. The header's place is reserved at the start and filled in when
// the recording stops, so no audio is overwritten.
class Recorder {
 public:
  Recorder() = default;
  ~Recorder();  // stops
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // False when the device cannot be opened or the file cannot be created.
  bool start(platform::AudioBackend& backend, const std::filesystem::path& path);
  // Stops capture, writes the header, closes the file.
  void stop();
  std::uint64_t bytes_written() const { return bytes_; }

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  void run();

  std::unique_ptr<platform::AudioIn> in_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> bytes_{0};
  std::thread thread_;
};

}  // namespace kelvane::dalvero
