#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace kelvane::platform {
class AudioBackend;
}

namespace kelvane::core::playback {

// The states a recording player goes through; the numbers are those the
// search page's buttons mirror.
enum class PlayState {
  kStopped = 1,
  kPaused = 2,
  kPlaying = 3,
};

enum class OpenResult {
  kOk,
  kMissing,      // no such file
  kUnsupported,  // not a recording this player can decode
  kNoDevice,     // the sound output could not be opened
};

// Plays one recording file at a time on the sound output: every codec the
// recorder writes (wave files of PCM16, A-law, µ-law, Microsoft ADPCM and
// GSM 06.10, and headerless OKI ADPCM ".vox" files) is decoded here and
// reaches the output as 16-bit PCM, so nothing depends on the desktop's
// media plugins. Decoding and output run on a thread of the player; every
// method may be called from any thread. State changes are reported to
// `on_state` on the player's thread or the caller's, after the state has
// changed, never while a lock of the player is held.
class RecordingPlayer {
 public:
  RecordingPlayer(std::shared_ptr<platform::AudioBackend> backend,
                  std::function<void(PlayState)> on_state);
  ~RecordingPlayer();  // stops and joins
  RecordingPlayer(const RecordingPlayer&) = delete;
  RecordingPlayer& operator=(const RecordingPlayer&) = delete;

  // Stops what plays and loads `file` (it becomes the URL), then plays it
  // from the start. On failure the player is stopped with no URL.
  OpenResult Play(const std::filesystem::path& file);
  // Resumes when paused; from stopped, plays the URL again from the start.
  void Play();
  void Pause();
  // Stops; the position goes back to 0 and the URL stays.
  void Stop();
  // Stops and forgets the URL.
  void Close();

  PlayState State() const;
  // The loaded file, empty when none.
  std::filesystem::path Url() const;
  // Seconds of the recording.
  double Duration() const;
  double Position() const;
  // Clamped to 0 .. Duration(); takes effect while playing or paused.
  void SetPosition(double seconds);
  // Playing speed, 0.5 .. 1.5 (clamped); the pitch is kept.
  double Rate() const;
  void SetRate(double rate);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvane::core::playback
