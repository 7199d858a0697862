/*
 * Plays a precomputed tone on a worker thread that sleeps until a beep or a stop is flagged. Beep
 * and the destructor set their flag under the mutex and then wake the worker, which opens the
 * output anew for each beep.
 */
#include "core/devices/tone_beeper.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "platform/audio.h"

namespace kelvane::core {
namespace {

std::vector<std::int16_t> ToneSamples() {
  // Multiplying before dividing keeps the integer result exact: 8000 * 50 / 1000 = 400 samples.
  constexpr int kCount = ToneBeeper::kSampleRate * ToneBeeper::kDurationMs / 1000;
  std::vector<std::int16_t> samples(kCount);
  for (int i = 0; i < kCount; ++i) {
    const double phase =
        2.0 * std::numbers::pi * ToneBeeper::kFrequencyHz * i / ToneBeeper::kSampleRate;
    // The peak of 12000 fits in 16 bits. Sample 5 is at 0.75 of a cycle, so it comes out as
    // -12000.
    samples[i] = static_cast<std::int16_t>(std::lround(12000.0 * std::sin(phase)));
  }
  return samples;
}

}  // namespace

ToneBeeper::ToneBeeper(std::unique_ptr<platform::AudioBackend> backend)
    : backend_(std::move(backend)) {
  if (backend_) worker_ = std::thread([this] { Run(); });
}

ToneBeeper::~ToneBeeper() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void ToneBeeper::Beep() {
  if (!backend_) return;
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
  }
  wake_.notify_all();
}

void ToneBeeper::Run() {
  const std::vector<std::int16_t> tone = ToneSamples();
  const auto bytes = std::as_bytes(std::span(tone));
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      // The predicate also catches a flag set before the wait began.
      wake_.wait(lock, [this] { return pending_ || stopping_; });
      // Stopping wins over a pending beep, so the destructor's join waits at most for the tone now
      // playing.
      if (stopping_) return;
    }
    std::unique_ptr<platform::AudioOut> out;
    if (backend_->open_out(platform::AudioFormat{kSampleRate, 1, 16}, &out) ==
        platform::AudioError::kOk) {
      if (out->write(bytes) == platform::AudioError::kOk) out->drain();
    }
    // Beeps asked for while this one played are dropped.
    std::lock_guard lock(mutex_);
    pending_ = false;
  }
}

}  // namespace kelvane::core
