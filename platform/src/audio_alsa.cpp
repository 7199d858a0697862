/*
 * Plays, records and controls mixers through alsa-lib. A backend holds just a device name; each
 * open call makes its own PCM or mixer handle, and the object returned owns and closes it. Output
 * and input share one stream class, whose loop offers a buffer to a non-blocking PCM, polls when
 * no frames move, and tries again. A mutex guards transfers, drains and drops but is free during
 * the poll, so stop() can come from another thread: it sets a flag, signals an eventfd, then drops
 * the PCM. A stopped stream stays stopped.
 */
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <vector>

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "audio_backends.h"

namespace kelvane::platform {
namespace {

// A device that neither takes nor gives frames for this long is reported as
// failed rather than waited on for ever.
constexpr std::chrono::seconds kStallLimit{5};
// Keeps the loop turning when nothing signals: the stop flag and kStallLimit are checked again
// after at most this wait, even if the eventfd could not be made.
constexpr int kDeviceWaitMs = 500;  // a bound on each wait for the device
constexpr int kDrainSliceMs = 10;
// Device buffer: about what the other backends keep queued.
constexpr unsigned kLatencyUs = 500000;

// Stands in for alsa-lib's own error handler and discards the message; the parameter list has to
// match the library's handler type.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// A non-blocking open can report a device in use with either of these codes. Every other failure
// counts as a missing device.
AudioError open_error(int err) {
  return err == -EBUSY || err == -EAGAIN ? AudioError::kBusy : AudioError::kNoDevice;
}

// One PCM handle, kept non-blocking so that no call can hang: the stream
// waits in poll() together with an eventfd that stop() signals.
class AlsaStream {
 public:
  // Takes over `pcm`. The poll descriptors are fetched once, and the list is cut to the number
  // really filled in, so that wait() never polls an empty entry.
  AlsaStream(snd_pcm_t* pcm, const AudioFormat& format) : pcm_(pcm), format_(format) {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    int count = snd_pcm_poll_descriptors_count(pcm_);
    if (count > 0) {
      fds_.resize(static_cast<std::size_t>(count));
      int got = snd_pcm_poll_descriptors(pcm_, fds_.data(), static_cast<unsigned>(count));
      fds_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
  }
  // No lock is taken here, so every transfer, drain and stop must have returned before the stream
  // is destroyed.
  ~AlsaStream() {
    snd_pcm_close(pcm_);
    if (wake_ >= 0) ::close(wake_);
  }
  AlsaStream(const AlsaStream&) = delete;
  AlsaStream& operator=(const AlsaStream&) = delete;

  // The flag is set before the wake-up, so that a woken thread already sees it. The eventfd is
  // never read, so it stays readable and ends later polls at once too. A second caller returns
  // immediately, possibly before the first has dropped the PCM.
  void stop() {
    if (stopped_.exchange(true)) return;
    if (wake_ >= 0) {
      std::uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
    }
    std::lock_guard lock(mutex_);
    snd_pcm_drop(pcm_);
  }

  // Moves whole frames with `transfer` (snd_pcm_writei or snd_pcm_readi).
  template <typename Buffer, typename Transfer>
  AudioError transfer_all(Buffer* data, std::size_t bytes, Transfer transfer) {
    if (stopped_) return AudioError::kNotOpen;
    if (!whole_frames(format_, bytes)) return AudioError::kBadFormat;
    const std::size_t frame = format_.bytes_per_frame();
    auto last_progress = std::chrono::steady_clock::now();
    while (bytes > 0) {
      snd_pcm_sframes_t n;
      {
        std::lock_guard lock(mutex_);
        // Checked again under the lock: stop() may have dropped the PCM while this thread waited
        // for the mutex, and a transfer or a recovery after that would touch a stream that was
        // meant to stay silent.
        if (stopped_) return AudioError::kNotOpen;
        n = transfer(pcm_, data, bytes / frame);
        if (n < 0 && n != -EAGAIN) {
          // Under- and overruns and suspends are recovered; the rest fails.
          if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0 ||
              std::chrono::steady_clock::now() - last_progress > kStallLimit) {
            return AudioError::kIo;
          }
          // A recovery does not count as progress. last_progress stays as it was, so a device that
          // fails again on each try ends in kIo after kStallLimit instead of looping for ever.
          continue;
        }
      }
      if (n > 0) {
        // ALSA counts frames while the pointer and the length count bytes. With 4-byte frames,
        // 4096 bytes are requested as 1024 frames; a result of 1000 moves on by 4000 bytes and
        // leaves 96 for the next round.
        data += static_cast<std::size_t>(n) * frame;
        bytes -= static_cast<std::size_t>(n) * frame;
        last_progress = std::chrono::steady_clock::now();
        continue;
      }
      // Reached on -EAGAIN or zero frames. As the poll below may last 500 ms, a dead device is
      // reported between 5 and about 5.5 seconds after the last progress.
      if (std::chrono::steady_clock::now() - last_progress > kStallLimit) return AudioError::kIo;
      if (!wait(true)) return AudioError::kNotOpen;
    }
    return AudioError::kOk;
  }

  AudioError drain() {
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return AudioError::kNotOpen;
      // On a non-blocking PCM this only starts the drain and may answer -EAGAIN, so the loop below
      // watches the state to learn when it has ended.
      int err = snd_pcm_drain(pcm_);
      if (err < 0 && err != -EAGAIN) return AudioError::kIo;
    }
    // Time to play a full device buffer plus the stall limit: 0.5 s + 5 s = 5.5 s.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::microseconds(kLatencyUs) + kStallLimit;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopped_) return AudioError::kNotOpen;
        if (snd_pcm_state(pcm_) != SND_PCM_STATE_DRAINING) {
          // Ready for more writes after the drain.
          snd_pcm_prepare(pcm_);
          return AudioError::kOk;
        }
        // Past the deadline the frames still queued are thrown away, and the PCM is prepared so
        // that it can take writes again despite the error.
        if (std::chrono::steady_clock::now() > deadline) {
          snd_pcm_drop(pcm_);
          snd_pcm_prepare(pcm_);
          return AudioError::kIo;
        }
      }
      // The device's descriptors may stay ready while draining: wait on the
      // wake-up alone, a slice at a time.
      if (!wait(false)) return AudioError::kNotOpen;
    }
  }

  // Starts recording before the first read, so that the poll in transfer_all() has frames to wait
  // for.
  void start_capture() {
    std::lock_guard lock(mutex_);
    snd_pcm_start(pcm_);
  }

 private:
  // Waits for the device (when asked) or a slice; false once stopped.
  bool wait(bool on_device) {
    // Polls a copy, since the wake-up fd is added and poll() writes into the entries. Its result
    // is not needed: ready, timed out and interrupted all lead the caller to try again. Must be
    // called without the mutex, or stop() could not drop the PCM meanwhile.
    std::vector<pollfd> fds;
    if (on_device) fds = fds_;
    if (wake_ >= 0) fds.push_back({wake_, POLLIN, 0});
    ::poll(fds.data(), fds.size(), on_device ? kDeviceWaitMs : kDrainSliceMs);
    return !stopped_;
  }

  snd_pcm_t* const pcm_;
  const AudioFormat format_;
  std::mutex mutex_;  // alsa-lib does not promise thread safety per handle
  std::atomic<bool> stopped_{false};
  int wake_ = -1;
  std::vector<pollfd> fds_;
};

class AlsaOut final : public AudioOut {
 public:
  AlsaOut(snd_pcm_t* pcm, const AudioFormat& format) : stream_(pcm, format) {}
  AudioError write(std::span<const std::byte> frames) override {
    return stream_.transfer_all(frames.data(), frames.size(),
                                [](snd_pcm_t* pcm, const std::byte* p, std::size_t n) {
                                  return snd_pcm_writei(pcm, p, n);
                                });
  }
  AudioError drain() override { return stream_.drain(); }
  void stop() override { stream_.stop(); }

 private:
  AlsaStream stream_;
};

class AlsaIn final : public AudioIn {
 public:
  AlsaIn(snd_pcm_t* pcm, const AudioFormat& format) : stream_(pcm, format) {
    stream_.start_capture();
  }
  AudioError read(std::span<std::byte> frames) override {
    return stream_.transfer_all(
        frames.data(), frames.size(),
        [](snd_pcm_t* pcm, std::byte* p, std::size_t n) { return snd_pcm_readi(pcm, p, n); });
  }
  void stop() override { stream_.stop(); }

 private:
  AlsaStream stream_;
};

AudioError open_pcm(const std::string& device, snd_pcm_stream_t direction,
                    const AudioFormat& format, snd_pcm_t** pcm) {
  // On kOk the caller owns `*pcm`; after any other result it must not use it.
  if (!audio_format_supported(format)) return AudioError::kBadFormat;
  silence_alsa_errors();
  // Non-blocking open: a busy device fails at once instead of waiting.
  int err = snd_pcm_open(pcm, device.c_str(), direction, SND_PCM_NONBLOCK);
  if (err < 0) return open_error(err);
  // The argument 1 lets alsa-lib resample when the hardware lacks the requested rate. A refusal of
  // any parameter is reported as kBadFormat.
  err = snd_pcm_set_params(
      *pcm, format.bits_per_sample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE,
      SND_PCM_ACCESS_RW_INTERLEAVED, format.channels, format.sample_rate, 1, kLatencyUs);
  if (err < 0) {
    snd_pcm_close(*pcm);
    return AudioError::kBadFormat;
  }
  return AudioError::kOk;
}

class AlsaMixer final : public Mixer {
 public:
  AlsaMixer(snd_mixer_t* mixer, snd_mixer_elem_t* elem) : mixer_(mixer), elem_(elem) {}
  ~AlsaMixer() override { snd_mixer_close(mixer_); }
  AlsaMixer(const AlsaMixer&) = delete;
  AlsaMixer& operator=(const AlsaMixer&) = delete;

  AudioError volume(unsigned* value) override {
    // Takes in changes made by other programs, which the loaded mixer would otherwise not show.
    snd_mixer_handle_events(mixer_);
    // Playback wins when the element has both kinds of volume; capture is used only without it.
    // The other methods choose in the same way.
    const bool playback = snd_mixer_selem_has_playback_volume(elem_);
    if (!playback && !snd_mixer_selem_has_capture_volume(elem_)) return AudioError::kIo;
    long min = 0, max = 0, v = 0;
    int err = playback ? snd_mixer_selem_get_playback_volume_range(elem_, &min, &max)
                       : snd_mixer_selem_get_capture_volume_range(elem_, &min, &max);
    if (err >= 0) {
      err = playback ? snd_mixer_selem_get_playback_volume(elem_, SND_MIXER_SCHN_FRONT_LEFT, &v)
                     : snd_mixer_selem_get_capture_volume(elem_, SND_MIXER_SCHN_FRONT_LEFT, &v);
    }
    // The raw value is scaled to 0..65535, rounded to nearest: on a range of 0..31, step 16 gives
    // (16 * 65535 + 15) / 31 = 33825. An empty range gives 0 rather than a division by zero.
    if (err < 0) return AudioError::kIo;
    *value =
        max > min ? static_cast<unsigned>(((v - min) * 65535 + (max - min) / 2) / (max - min)) : 0;
    return AudioError::kOk;
  }

  AudioError set_volume(unsigned value) override {
    const bool playback = snd_mixer_selem_has_playback_volume(elem_);
    if (!playback && !snd_mixer_selem_has_capture_volume(elem_)) return AudioError::kIo;
    long min = 0, max = 0;
    int err = playback ? snd_mixer_selem_get_playback_volume_range(elem_, &min, &max)
                       : snd_mixer_selem_get_capture_volume_range(elem_, &min, &max);
    if (err < 0) return AudioError::kIo;
    // The inverse of volume(): on a range of 0..31, 33825 gives (33825 * 31 + 32767) / 65535 = 16,
    // the step it came from. Values above 65535 are capped first.
    const long scaled =
        min + (static_cast<long>(std::min(value, 65535u)) * (max - min) + 32767) / 65535;
    err = playback ? snd_mixer_selem_set_playback_volume_all(elem_, scaled)
                   : snd_mixer_selem_set_capture_volume_all(elem_, scaled);
    return err < 0 ? AudioError::kIo : AudioError::kOk;
  }

  // Judges by the front left channel alone, whereas set_muted() switches all channels.
  AudioError muted(bool* value) override {
    snd_mixer_handle_events(mixer_);
    const bool playback = snd_mixer_selem_has_playback_switch(elem_);
    if (!playback && !snd_mixer_selem_has_capture_switch(elem_)) return AudioError::kIo;
    int on = 1;
    int err = playback ? snd_mixer_selem_get_playback_switch(elem_, SND_MIXER_SCHN_FRONT_LEFT, &on)
                       : snd_mixer_selem_get_capture_switch(elem_, SND_MIXER_SCHN_FRONT_LEFT, &on);
    if (err < 0) return AudioError::kIo;
    *value = on == 0;
    return AudioError::kOk;
  }

  AudioError set_muted(bool value) override {
    const bool playback = snd_mixer_selem_has_playback_switch(elem_);
    if (!playback && !snd_mixer_selem_has_capture_switch(elem_)) return AudioError::kIo;
    int err = playback ? snd_mixer_selem_set_playback_switch_all(elem_, value ? 0 : 1)
                       : snd_mixer_selem_set_capture_switch_all(elem_, value ? 0 : 1);
    return err < 0 ? AudioError::kIo : AudioError::kOk;
  }

 private:
  snd_mixer_t* const mixer_;
  snd_mixer_elem_t* const elem_;
};

// The control device of a PCM device name: "hw:N" for "hw:N,M" and
// "plughw:N,M", "default" otherwise.
std::string mixer_card(const std::string& device) {
  // For "plughw:1,0" the rest after the prefix is "1,0", cut at the comma to give "hw:1". Without
  // a comma, find() returns npos and the whole rest is kept.
  for (std::string_view prefix : {"hw:", "plughw:"}) {
    if (device.starts_with(prefix)) {
      std::string card = device.substr(prefix.size());
      return "hw:" + card.substr(0, card.find(','));
    }
  }
  return "default";
}

class AlsaBackend final : public AudioBackend {
 public:
  explicit AlsaBackend(std::string device) : device_(std::move(device)) {}

  std::string name() const override { return "alsa:" + device_; }

  AudioError open_out(const AudioFormat& format, std::unique_ptr<AudioOut>* out) override {
    snd_pcm_t* pcm = nullptr;
    AudioError err = open_pcm(device_, SND_PCM_STREAM_PLAYBACK, format, &pcm);
    // `*out` is set only on success, and the new object then owns the PCM.
    if (err == AudioError::kOk) *out = std::make_unique<AlsaOut>(pcm, format);
    return err;
  }

  AudioError open_in(const AudioFormat& format, std::unique_ptr<AudioIn>* in) override {
    snd_pcm_t* pcm = nullptr;
    AudioError err = open_pcm(device_, SND_PCM_STREAM_CAPTURE, format, &pcm);
    if (err == AudioError::kOk) *in = std::make_unique<AlsaIn>(pcm, format);
    return err;
  }

  AudioError open_mixer(std::string_view element, std::unique_ptr<Mixer>* mixer) override {
    silence_alsa_errors();
    snd_mixer_t* handle = nullptr;
    if (snd_mixer_open(&handle, 0) < 0) return AudioError::kNoDevice;
    snd_mixer_selem_id_t* id = nullptr;
    snd_mixer_elem_t* elem = nullptr;
    // The chain stops at the first step that fails and leaves `elem` null, so a failed step and an
    // unknown element name share the clean-up below.
    if (snd_mixer_attach(handle, mixer_card(device_).c_str()) >= 0 &&
        snd_mixer_selem_register(handle, nullptr, nullptr) >= 0 && snd_mixer_load(handle) >= 0 &&
        snd_mixer_selem_id_malloc(&id) >= 0) {
      snd_mixer_selem_id_set_index(id, 0);
      snd_mixer_selem_id_set_name(id, std::string(element).c_str());
      elem = snd_mixer_find_selem(handle, id);
    }
    if (id != nullptr) snd_mixer_selem_id_free(id);
    if (elem == nullptr) {
      snd_mixer_close(handle);
      return AudioError::kNoDevice;
    }
    *mixer = std::make_unique<AlsaMixer>(handle, elem);
    return AudioError::kOk;
  }

  AudioError open_card_mixer(std::unique_ptr<CardMixer>* mixer) override {
    return open_alsa_card_mixer(mixer_card(device_), mixer);
  }

 private:
  std::string device_;
};

}  // namespace

void silence_alsa_errors() {
  // alsa-lib keeps one handler for the whole process, so it is installed once, by whichever open
  // call comes first, even if several threads open devices together.
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&quiet_alsa); });
}

std::unique_ptr<AudioBackend> make_alsa_backend(std::string device) {
  return std::make_unique<AlsaBackend>(std::move(device));
}

}  // namespace kelvane::platform
