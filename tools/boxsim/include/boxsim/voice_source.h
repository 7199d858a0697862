#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace kelvane::boxsim {

// A 16-bit sample in the box's A-law: ITU-T G.711 with the sign bit reversed
// (bit 7 set marks a negative sample).
std::uint8_t box_alaw(std::int16_t sample);
std::int16_t box_alaw_decode(std::uint8_t code);

// The audio a channel streams: a loop of box A-law bytes, shared by every
// channel that plays it. Each channel keeps its own position.
class VoiceSource {
 public:
  // A-law silence.
  VoiceSource();
  // A sine of `hz` (whole hertz loop without a seam) at `amplitude` 0..1 of full scale.
  static VoiceSource tone(int hz, double amplitude = 0.25);
  // A wave file of 8000 samples per second (any format libsndfile reads; the
  // first channel is taken). An error when it cannot be read or has another rate.
  static VoiceSource wave_file(const std::filesystem::path& path, std::error_code& error);
  // Box A-law bytes as they stand (at least one byte).
  static VoiceSource alaw(std::vector<std::uint8_t> bytes);

  // Fills `out` from `position` on, wrapping, and advances the position.
  void fill(std::span<std::uint8_t> out, std::size_t& position) const;
  std::size_t size() const { return loop_->size(); }

 private:
  explicit VoiceSource(std::shared_ptr<const std::vector<std::uint8_t>> loop);
  std::shared_ptr<const std::vector<std::uint8_t>> loop_;
};

}  // namespace kelvane::boxsim
