#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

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

  // Where decoding stands: the sample after the last one decoded (at or
  // after the read position) and the decoder's state there. Resuming from
  // it reads on exactly as a source read from the start would, which Seek
  // does not do for the codecs whose state runs from block to block (GSM,
  // OKI). False when the mark is not one of this source's codec.
  struct Mark {
    std::uint64_t sample = 0;
    std::uint64_t position = 0;  // where in the coded bytes decoding goes on
    std::vector<std::uint8_t> state;
  };
  virtual Mark MarkDecoding() const = 0;
  virtual bool Resume(const Mark& mark) = 0;
};

}  // namespace kelvane::core::playback
