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

// A recording of any codec the recorder writes (A-law, µ-law, Microsoft
// ADPCM, GSM 06.10, OKI .vox) as a 16-bit PCM wave, which every browser
// plays: decoded piece by piece while it is sent, never whole in memory.
// Any byte range can be read; samples that the file turns out not to hold
// are sent as silence, so that the size announced stays true.
class DecodedWaveSource final : public WebBodySource {
 public:
  static constexpr std::size_t kHeaderBytes = 44;

  // Whether `file` is a wave of 16-bit little-endian PCM, which browsers
  // play as it is stored.
  static bool IsPcmWave(const std::filesystem::path& file);
  // Null when `file` cannot be opened or does not decode.
  static std::shared_ptr<DecodedWaveSource> Open(const std::filesystem::path& file);

  struct Key {
    explicit Key() = default;
  };
  // Only Open makes the key.
  DecodedWaveSource(Key, std::unique_ptr<core::playback::RecordingSource> source);
  ~DecodedWaveSource() override;

  std::uint64_t Size() const override { return kHeaderBytes + 2 * samples_; }
  std::size_t ReadAt(std::uint64_t offset, std::span<char> out) override;

 private:
  // Samples from `first` into `out`, silence past the decoded end.
  void Decode(std::uint64_t first, std::span<std::int16_t> out);

  std::unique_ptr<core::playback::RecordingSource> source_;
  std::uint64_t samples_;
  std::array<char, kHeaderBytes> header_{};
  std::uint64_t next_sample_ = 0;  // the sample after the last one decoded
  std::int16_t last_sample_ = 0;
  std::vector<std::int16_t> buffer_;
  std::vector<std::int16_t> skip_;
};

}  // namespace kelvane::web
