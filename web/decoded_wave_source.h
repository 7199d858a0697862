#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "web/web_request.h"

namespace kelvane::core::playback {
class RecordingSource;
}

namespace kelvane::web {

class DecodeMarks;

// A recording of any codec the recorder writes (A-law, µ-law, Microsoft
// ADPCM, GSM 06.10, OKI .vox) as a 16-bit PCM wave, which every browser
// plays: decoded piece by piece while it is sent, never whole in memory.
// Any byte range can be read; samples that the file turns out not to hold
// are sent as silence, so that the size announced stays true. A range is
// decoded from the nearest point before it where decoding is known to have
// stood (this source's own position, or a mark of the file's DecodeMarks),
// else from the start, and leaves marks every kMarkEvery samples on its way.
class DecodedWaveSource final : public WebBodySource {
 public:
  static constexpr std::size_t kHeaderBytes = 44;
  // Samples between the marks a source leaves (8 s at 8000 per second).
  static constexpr std::uint64_t kMarkEvery = 65536;

  // Whether `file` is a wave of 16-bit little-endian PCM, which browsers
  // play as it is stored.
  static bool IsPcmWave(const std::filesystem::path& file);
  // Null when `file` cannot be opened or does not decode. `marks`: the
  // file's marks, which ranges start from and this source adds to; null
  // keeps none.
  static std::shared_ptr<DecodedWaveSource> Open(const std::filesystem::path& file,
                                                 std::shared_ptr<DecodeMarks> marks = nullptr);

  struct Key {
    explicit Key() = default;
  };
  // Only Open makes the key.
  DecodedWaveSource(Key, std::unique_ptr<core::playback::RecordingSource> source,
                    std::shared_ptr<DecodeMarks> marks);
  ~DecodedWaveSource() override;

  std::uint64_t Size() const override { return kHeaderBytes + 2 * samples_; }
  std::size_t ReadAt(std::uint64_t offset, std::span<char> out) override;

  // The samples decoded so far, whether sent or passed on the way to a
  // range: the work this source has done.
  std::uint64_t DecodedSamples() const { return decoded_; }

 private:
  // Samples from `first` into `out`, silence past the decoded end.
  void Decode(std::uint64_t first, std::span<std::int16_t> out);
  // Reads on into `out`; counts the samples and leaves a mark when one is due.
  std::size_t ReadOn(std::span<std::int16_t> out);

  std::unique_ptr<core::playback::RecordingSource> source_;
  std::shared_ptr<DecodeMarks> marks_;
  std::uint64_t samples_;
  std::array<char, kHeaderBytes> header_{};
  std::uint64_t next_sample_ = 0;  // the sample after the last one decoded
  std::int16_t last_sample_ = 0;
  std::uint64_t next_mark_ = kMarkEvery;  // the sample from which the next mark is due
  std::uint64_t decoded_ = 0;
  std::vector<std::int16_t> buffer_;
  std::vector<std::int16_t> skip_;
};

}  // namespace kelvane::web
