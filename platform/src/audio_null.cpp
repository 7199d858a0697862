/*
 * Supplies an audio backend that needs no sound hardware: playback is accepted and thrown away,
 * capture yields silence, and both still take real time because the paced streams do the waiting.
 * Opening a stream checks the format first and leaves the output pointer untouched when it is
 * refused. Mixers exist only in memory.
 */
#include <algorithm>

#include "audio_backends.h"
#include "audio_virtual.h"

namespace kelvane::platform {
namespace {

class NullBackend final : public AudioBackend {
 public:
  std::string name() const override { return "null"; }

  AudioError open_out(const AudioFormat& format, std::unique_ptr<AudioOut>* out) override {
    if (!audio_format_supported(format)) return AudioError::kBadFormat;
    *out = std::make_unique<PacedOut>(format, [](std::span<const std::byte>) { return true; });
    return AudioError::kOk;
  }

  AudioError open_in(const AudioFormat& format, std::unique_ptr<AudioIn>* in) override {
    if (!audio_format_supported(format)) return AudioError::kBadFormat;
    *in =
        std::make_unique<PacedIn>(format, [silence = silence_byte(format)](std::span<std::byte> b) {
          std::fill(b.begin(), b.end(), silence);
        });
    return AudioError::kOk;
  }

  AudioError open_mixer(std::string_view element, std::unique_ptr<Mixer>* mixer) override {
    *mixer = mixers_.open(element);
    return AudioError::kOk;
  }

  // Like a machine without a sound card.
  AudioError open_card_mixer(std::unique_ptr<CardMixer>*) override { return AudioError::kNoDevice; }

 private:
  // Lives as long as the backend, so two mixers opened under one element name see each other's
  // changes.
  MemoryMixers mixers_;
};

}  // namespace

std::unique_ptr<AudioBackend> make_null_backend() {
  return std::make_unique<NullBackend>();
}

}  // namespace kelvane::platform
