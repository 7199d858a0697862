#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "core/playback/recording_player.h"

namespace kelvane::core::playback {

// The decoded samples of one recording file: a wave or Sun file through the
// codec's reader, or a headerless OKI ADPCM file (named *.vox in any case) at
// 8000 samples per second. Used by one thread at a time.
class RecordingSource {
 public:
  // kMissing when the file cannot be opened, kUnsupported when it does not
  // decode; never kNoDevice.
  static OpenResult Open(const std::filesystem::path& file, std::unique_ptr<RecordingSource>* out);

  virtual ~RecordingSource() = default;
  virtual unsigned SampleRate() const = 0;
  virtual std::uint64_t SampleCount() const = 0;
  // Samples from the current position; fewer than out.size() only at the end
  // (or when the file can no longer be read).
  virtual std::size_t Read(std::span<std::int16_t> out) = 0;
  // Moves to `sample` (at most SampleCount()).
  virtual void Seek(std::uint64_t sample) = 0;
};

}  // namespace kelvane::core::playback
