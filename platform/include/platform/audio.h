#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace kelvane::platform {

class CardMixer;

// PCM format of a wave-out or wave-in stream (interleaved, little-endian
// samples). Every backend takes 8000..48000 samples per second, 1 or 2
// channels, 8-bit unsigned or 16-bit signed samples; anything else gives
// kBadFormat at open.
struct AudioFormat {
  unsigned sample_rate = 8000;
  unsigned channels = 1;
  unsigned bits_per_sample = 16;  // 8 (unsigned) or 16 (signed)
  std::size_t bytes_per_frame() const { return channels * (bits_per_sample / 8); }
};

// Errors of the audio layer; the libraries map them to their own codes.
enum class AudioError {
  kOk = 0,
  kNoDevice,   // no such device or no sound card
  kBusy,       // the device is in use
  kBadFormat,  // the device cannot take the format, or a buffer is not whole frames
  kIo,         // a read or write failed, or the device stopped moving
  kNotOpen,    // the stream was stopped
};
std::error_code make_error_code(AudioError e);

// A playback stream. write() blocks until the device has taken the frames
// (every backend keeps at most about half a second queued ahead of what it
// has played). Buffers must hold whole frames. Closing the stream drops what
// is still queued: call drain() first to hear the end.
class AudioOut {
 public:
  virtual ~AudioOut() = default;
  virtual AudioError write(std::span<const std::byte> frames) = 0;
  // Waits until everything written has been played.
  virtual AudioError drain() = 0;
  // Drops what is still queued and ends the stream: a write() or drain()
  // blocked in another thread returns at once, and every later call gives
  // kNotOpen. Safe to call from any thread.
  virtual void stop() = 0;
};

// A capture stream; capture starts when the stream is opened. read() blocks
// until `frames` is full or an error occurs; buffers must hold whole frames.
class AudioIn {
 public:
  virtual ~AudioIn() = default;
  virtual AudioError read(std::span<std::byte> frames) = 0;
  // Ends the stream: a read() blocked in another thread returns at once, and
  // every later call gives kNotOpen. Safe to call from any thread.
  virtual void stop() = 0;
};

// Volume and mute of a simple mixer element.
class Mixer {
 public:
  virtual ~Mixer() = default;
  // 0..65535, scaled to the element's own range; larger values count as 65535.
  virtual AudioError volume(unsigned* value) = 0;
  virtual AudioError set_volume(unsigned value) = 0;
  virtual AudioError muted(bool* value) = 0;
  virtual AudioError set_muted(bool value) = 0;
};

// The audio backend chosen by KELVANE_AUDIO:
// - "alsa[:device]" (the default; device "default"). The mixer is that of
//   the device's card ("hw:N" for "hw:N,M" and "plughw:N,M", else "default");
//   the element's playback controls are used, else its capture controls.
//   Without a sound card open_* reports kNoDevice; no call waits on a device
//   that has stopped moving for more than a few seconds.
// - "null": plays into nothing and captures silence, both at the real-time
//   rate of the format, so that loops over write() or read() do not spin.
// - "file:DIR": like "null", but each opened output appends what is played,
//   as raw PCM in the stream's format, to a new file DIR/out-<n>.raw (n the
//   lowest number not yet taken: 0, 1, 2, ...), and each opened input
//   captures the raw PCM of DIR/in.raw from its start (taken to be in the
//   stream's format), then silence. DIR is created when missing.
// Silence is 0x80 for 8-bit and 0 for 16-bit samples. The null and file
// mixers keep each element's volume (initially 65535) and mute (initially
// off) in the backend object.
// The card mixer (open_card_mixer) of "alsa" is the simple mixer of the same
// card; "null" has none (kNoDevice); "file" has one kept in the backend
// object whose lines all have a volume of range 0..87 (initially 87) and,
// but for the synthesizer, a mute control (initially off).
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual std::string name() const = 0;
  virtual AudioError open_out(const AudioFormat& format, std::unique_ptr<AudioOut>* out) = 0;
  virtual AudioError open_in(const AudioFormat& format, std::unique_ptr<AudioIn>* in) = 0;
  // `element` is a simple mixer element name such as "Master" or "Capture".
  virtual AudioError open_mixer(std::string_view element, std::unique_ptr<Mixer>* mixer) = 0;
  // The sound card's mixer with its lines; kNoDevice without a sound card.
  virtual AudioError open_card_mixer(std::unique_ptr<CardMixer>* mixer) = 0;
};

// Backend named by `spec` (the KELVANE_AUDIO syntax); unknown names give nullptr.
std::unique_ptr<AudioBackend> make_audio_backend(std::string_view spec);
// Backend named by $KELVANE_AUDIO, "alsa" when unset or empty; nullptr when
// the variable names no backend.
std::unique_ptr<AudioBackend> default_audio_backend();

}  // namespace kelvane::platform

template <>
struct std::is_error_code_enum<kelvane::platform::AudioError> : std::true_type {};
