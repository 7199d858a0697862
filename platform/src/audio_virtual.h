#pragma once

// Streams and mixer of the backends without a sound card (null, file): they
// keep the real-time pace of a device so that callers behave as with one.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio.h"

namespace kelvane::platform {

// Hands what is played to a sink at once and then paces the caller: write()
// returns when no more than kAhead of sound is queued, drain() when all of it
// has been played.
class PacedOut final : public AudioOut {
 public:
  // The sink returns false when it cannot take the bytes.
  using Sink = std::function<bool(std::span<const std::byte>)>;
  static constexpr std::chrono::milliseconds kAhead{500};

  PacedOut(const AudioFormat& format, Sink sink);
  AudioError write(std::span<const std::byte> frames) override;
  AudioError drain() override;
  void stop() override;

 private:
  const AudioFormat format_;
  Sink sink_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopped_ = false;
  std::chrono::steady_clock::time_point played_until_{};
};

// Captures from a source at the real-time rate, counted from the open.
class PacedIn final : public AudioIn {
 public:
  // The source fills the whole span (silence where it has nothing).
  using Source = std::function<void(std::span<std::byte>)>;

  PacedIn(const AudioFormat& format, Source source);
  AudioError read(std::span<std::byte> frames) override;
  void stop() override;

 private:
  const AudioFormat format_;
  Source source_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopped_ = false;
  const std::chrono::steady_clock::time_point started_;
  std::uint64_t captured_bytes_ = 0;
};

// The silence byte of a format's samples.
std::byte silence_byte(const AudioFormat& format);

// Volume and mute of each element name, shared by the mixers a backend opens.
class MemoryMixers {
 public:
  std::unique_ptr<Mixer> open(std::string_view element);

  struct Element {
    unsigned volume = 65535;
    bool muted = false;
  };

 private:
  struct Shared {
    std::mutex mutex;
    std::map<std::string, Element, std::less<>> elements;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace kelvane::platform
