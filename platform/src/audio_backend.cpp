/*
 * Turns a textual spec into an audio backend and holds the format checks and error texts that
 * backends share. The spec comes from the caller or from the KELVANE_AUDIO environment variable.
 * An unknown spec gives a null pointer, even when it came from the environment, so callers must
 * check the result.
 */
#include <cstdlib>

#include "audio_backends.h"

namespace kelvane::platform {
namespace {

class AudioCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "kelvane.audio"; }
  std::string message(int value) const override {
    switch (static_cast<AudioError>(value)) {
      case AudioError::kOk:
        return "success";
      case AudioError::kNoDevice:
        return "no such audio device";
      case AudioError::kBusy:
        return "the audio device is in use";
      case AudioError::kBadFormat:
        return "the audio device cannot take this format";
      case AudioError::kIo:
        return "audio input or output failed";
      case AudioError::kNotOpen:
        return "the audio stream is not open";
    }
    return "unknown audio error";
  }
};

}  // namespace

std::error_code make_error_code(AudioError e) {
  // A single static object, because error codes compare their categories by address.
  static const AudioCategory category;
  return {static_cast<int>(e), category};
}

bool audio_format_supported(const AudioFormat& format) {
  return format.sample_rate >= 8000 && format.sample_rate <= 48000 &&
         (format.channels == 1 || format.channels == 2) &&
         (format.bits_per_sample == 8 || format.bits_per_sample == 16);
}

// Zero bytes count as whole. The format must have a nonzero frame size, so check it with
// audio_format_supported() first.
bool whole_frames(const AudioFormat& format, std::size_t bytes) {
  return bytes % format.bytes_per_frame() == 0;
}

std::unique_ptr<AudioBackend> make_audio_backend(std::string_view spec) {
  if (spec == "null") return make_null_backend();
  if (spec == "alsa") return make_alsa_backend("default");
  if (spec.starts_with("alsa:")) {
    std::string_view device = spec.substr(5);
    return make_alsa_backend(device.empty() ? "default" : std::string(device));
  }
  // A bare "file:" names no folder and falls through to null, whereas a bare "alsa:" means the
  // default device.
  if (spec.starts_with("file:") && spec.size() > 5) {
    return make_file_backend(std::filesystem::path(spec.substr(5)));
  }
  return nullptr;
}

std::unique_ptr<AudioBackend> default_audio_backend() {
  const char* spec = std::getenv("KELVANE_AUDIO");
  return make_audio_backend(spec != nullptr && spec[0] != '\0' ? spec : "alsa");
}

}  // namespace kelvane::platform
