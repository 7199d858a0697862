#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace kelvane::platform {
class AudioBackend;
}

namespace kelvane::core {

// The alarm beep: a synthesised 1200 Hz tone of 50 ms played through the
// platform audio layer on a worker thread, so that the user-interface
// thread never waits for the sound device. A beep asked for while one plays
// is dropped.
class ToneBeeper {
 public:
  static constexpr int kFrequencyHz = 1200;
  static constexpr int kDurationMs = 50;
  static constexpr int kSampleRate = 8000;

  // Without a backend (no audio layer) the beeps are dropped.
  explicit ToneBeeper(std::unique_ptr<platform::AudioBackend> backend);
  ~ToneBeeper();
  ToneBeeper(const ToneBeeper&) = delete;
  ToneBeeper& operator=(const ToneBeeper&) = delete;

  void Beep();

 private:
  void Run();

  std::unique_ptr<platform::AudioBackend> backend_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace kelvane::core
