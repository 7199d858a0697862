#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace kelvane::platform {

// PCM format of a wave-out or wave-in stream (interleaved, little-endian samples).
struct AudioFormat {
  unsigned sample_rate = 8000;
  unsigned channels = 1;
  unsigned bits_per_sample = 16;  // 8 (unsigned) or 16 (signed)
  std::size_t bytes_per_frame() const { return channels * (bits_per_sample / 8); }
};

// Errors of the audio layer; the libraries map them to their own codes.
enum class AudioError {
  kOk = 0,
  kNoDevice,     // no such device or no sound card
  kBusy,         // the device is in use
  kBadFormat,    // the device cannot take the format
  kIo,           // a read or write failed
  kNotOpen,
};
std::error_code make_error_code(AudioError e);

// A playback stream. write() blocks until the device has taken the frames.
class AudioOut {
 public:
  virtual ~AudioOut() = default;
  virtual AudioError write(std::span<const std::byte> frames) = 0;
  // Waits until everything written has been played.
  virtual AudioError drain() = 0;
  // Drops what is still queued.
  virtual void stop() = 0;
};

// A capture stream. read() blocks until `frames` is full or an error occurs.
class AudioIn {
 public:
  virtual ~AudioIn() = default;
  virtual AudioError read(std::span<std::byte> frames) = 0;
  virtual void stop() = 0;
};

// Volume and mute of a simple mixer element.
class Mixer {
 public:
  virtual ~Mixer() = default;
  // 0..65535, scaled to the element's own range.
  virtual AudioError volume(unsigned* value) = 0;
  virtual AudioError set_volume(unsigned value) = 0;
  virtual AudioError muted(bool* value) = 0;
  virtual AudioError set_muted(bool value) = 0;
};

// The audio backend chosen by KELVANE_AUDIO: "alsa[:device]" (the default,
// device "default"), "null" (plays into nothing, captures silence at the
// real-time rate) or "file:DIR" (play writes DIR/out-<n>.raw, capture reads
// DIR/in.raw and then gives silence). Without a sound card the ALSA backend
// reports kNoDevice; it never hangs.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual std::string name() const = 0;
  virtual AudioError open_out(const AudioFormat& format, std::unique_ptr<AudioOut>* out) = 0;
  virtual AudioError open_in(const AudioFormat& format, std::unique_ptr<AudioIn>* in) = 0;
  // `element` is a simple mixer element name such as "Master" or "Capture".
  virtual AudioError open_mixer(std::string_view element, std::unique_ptr<Mixer>* mixer) = 0;
};

// Backend named by `spec` (the KELVANE_AUDIO syntax); unknown names give nullptr.
std::unique_ptr<AudioBackend> make_audio_backend(std::string_view spec);
// Backend named by $KELVANE_AUDIO, "alsa" when unset.
std::unique_ptr<AudioBackend> default_audio_backend();

}  // namespace kelvane::platform
