/*
 * Supplies endless A-law audio by repeating one buffer, made from silence, a tone, a wave file or
 * given bytes. The buffer is shared and constant, and the play position belongs to the caller of
 * fill(), so copies of a source can be played independently. The buffer must never be empty,
 * because fill() divides by its size; the functions here fall back to the silent one instead.
 */
#include "boxsim/voice_source.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <sndfile.h>

namespace kelvane::boxsim {

// The sign bit is set for negative samples, the reverse of G.711 A-law, so a standard decoder
// yields the waveform upside down. Sample 1000 gives w = 125, which has 7 bits, so s = 2 and the
// low part is 15; code 0x2f leaves as 0x7a, and box_alaw_decode turns that into 1008.
std::uint8_t box_alaw(std::int16_t sample) {
  int w = sample >> 3;
  int sign = 0;
  if (sample < 0) {
    sign = 0x80;
    w = -w;
  }
  int code;
  // The shift rounds down, so the lowest samples reach 4096. Its 13 bits would give s = 8 and
  // spill into the sign bit.
  if (w > 4095) {
    code = sign + 0x7f;
  } else if (w < 32) {
    code = sign + (w >> 1);
  } else {
    int bits = 0;
    for (int v = w; v != 0; v >>= 1)
      ++bits;
    const int s = bits - 5;
    code = sign + s * 16 + ((w >> s) & 15);
  }
  return static_cast<std::uint8_t>(code ^ 0x55);
}

std::int16_t box_alaw_decode(std::uint8_t code) {
  const int x = code ^ 0x55;
  const int s = (x >> 4) & 7;
  const int m = x & 15;
  // Returns the middle of the step that the code stands for, so the error is at most half a step.
  const int magnitude = s == 0 ? (2 * m + 1) * 8 : ((2 * m + 33) << (s - 1)) * 8;
  return static_cast<std::int16_t>((code & 0x80) ? -magnitude : magnitude);
}

VoiceSource::VoiceSource()
    : loop_(std::make_shared<const std::vector<std::uint8_t>>(160, std::uint8_t{0x55})) {}

VoiceSource::VoiceSource(std::shared_ptr<const std::vector<std::uint8_t>> loop)
    : loop_(std::move(loop)) {}

VoiceSource VoiceSource::tone(int hz, double amplitude) {
  // One second holds a whole number of periods of any whole frequency.
  std::vector<std::uint8_t> bytes(8000);
  const double a = std::clamp(amplitude, 0.0, 1.0) * 32767.0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const double v = a * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / 8000.0);
    bytes[i] = box_alaw(static_cast<std::int16_t>(std::lround(v)));
  }
  return VoiceSource(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
}

VoiceSource VoiceSource::wave_file(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  // Whatever the reason sf_open fails, the caller sees "no such file".
  if (file == nullptr) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
    return {};
  }
  std::vector<std::uint8_t> bytes;
  if (info.samplerate != 8000 || info.channels < 1) {
    error = std::make_error_code(std::errc::invalid_argument);
  } else {
    std::vector<short> frame(static_cast<std::size_t>(info.channels) * 1024);
    sf_count_t got;
    while ((got = sf_readf_short(file, frame.data(), 1024)) > 0) {
      for (sf_count_t i = 0; i < got; ++i) {
        // Takes the first channel of each frame and ignores the others.
        bytes.push_back(box_alaw(frame[static_cast<std::size_t>(i * info.channels)]));
      }
    }
    if (bytes.empty()) error = std::make_error_code(std::errc::invalid_argument);
  }
  sf_close(file);
  if (error) return {};
  return VoiceSource(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
}

VoiceSource VoiceSource::alaw(std::vector<std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  return VoiceSource(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
}

void VoiceSource::fill(std::span<std::uint8_t> out, std::size_t& position) const {
  const auto& loop = *loop_;
  std::size_t done = 0;
  position %= loop.size();
  while (done < out.size()) {
    const std::size_t n = std::min(out.size() - done, loop.size() - position);
    std::copy_n(loop.begin() + static_cast<std::ptrdiff_t>(position), n,
                out.begin() + static_cast<std::ptrdiff_t>(done));
    done += n;
    // At position 7900 of an 8000-byte loop, a request for 160 bytes copies 100, then 60 from the
    // start, and leaves position at 60.
    position = (position + n) % loop.size();
  }
}

}  // namespace kelvane::boxsim
