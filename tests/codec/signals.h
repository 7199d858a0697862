/*
 * Makes repeatable test signals at 8000 samples per second and measures how closely a decoded copy
 * matches. make_signal builds on tone and on a fixed-seed generator, so each run sees the same
 * samples, and snr_db then compares input and output.
 */
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Test signals made on the spot, so that no audio fixture files are needed.
namespace kelvane::codec::test {

enum class Signal {
  kTone300Low,
  kTone1000Low,
  kTone3400Low,
  kTone300Full,
  kTone3400Full,
  kNoise,
  kSilence,
  kBurst
};

// These become parts of GoogleTest names, which is why -20 dB is spelled "Minus20".
inline std::string signal_name(Signal s) {
  switch (s) {
    case Signal::kTone300Low:
      return "Tone300Minus20";
    case Signal::kTone1000Low:
      return "Tone1000Minus20";
    case Signal::kTone3400Low:
      return "Tone3400Minus20";
    case Signal::kTone300Full:
      return "Tone300Full";
    case Signal::kTone3400Full:
      return "Tone3400Full";
    case Signal::kNoise:
      return "Noise";
    case Signal::kSilence:
      return "Silence";
    case Signal::kBurst:
      return "Burst";
  }
  return "?";
}

// At -20 dBFS the amplitude is 32767 * 0.1, a peak of about 3277. Nothing is clamped, so dbfs must
// not exceed 0.
inline std::vector<std::int16_t> tone(double hz, double dbfs, std::size_t n) {
  const double amplitude = 32767.0 * std::pow(10.0, dbfs / 20.0);
  std::vector<std::int16_t> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] =
        static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / 8000.0)));
  }
  return out;
}

// `block` is the codec's block length in samples: the burst straddles the
// boundary between the second and third blocks.
inline std::vector<std::int16_t> make_signal(Signal s, std::size_t n, std::size_t block) {
  switch (s) {
    case Signal::kTone300Low:
      return tone(300, -20, n);
    case Signal::kTone1000Low:
      return tone(1000, -20, n);
    case Signal::kTone3400Low:
      return tone(3400, -20, n);
    case Signal::kTone300Full:
      return tone(300, 0, n);
    case Signal::kTone3400Full:
      return tone(3400, 0, n);
    case Signal::kNoise: {
      std::vector<std::int16_t> out(n);
      std::uint32_t x = 12345;
      for (auto& v : out) {
        // A linear congruential generator that relies on unsigned wraparound. Its low bits repeat
        // after short periods, so only the upper 16 are used.
        x = x * 1664525u + 1013904223u;
        // The cast binds before the division, so samples range from -8192 to 8191, about 12 dB
        // below full scale.
        v = static_cast<std::int16_t>(static_cast<std::int32_t>(x >> 16) - 32768) / 4;
      }
      return out;
    }
    case Signal::kSilence:
      return std::vector<std::int16_t>(n, 0);
    case Signal::kBurst: {
      std::vector<std::int16_t> out(n, 0);
      const std::vector<std::int16_t> t = tone(1000, 0, n);
      // The minimum of 160 keeps at - 80 from wrapping below zero for tiny blocks. A block of 1
      // puts the burst at samples 240 to 399, a block of 500 at 920 to 1079.
      const std::size_t at = 2 * std::max<std::size_t>(block, 160);
      for (std::size_t i = at - 80; i < at + 80 && i < n; ++i)
        out[i] = t[i];
      return out;
    }
  }
  return {};
}

// Signal-to-noise ratio in dB of `decoded` against `original`.
inline double snr_db(const std::vector<std::int16_t>& original,
                     const std::vector<std::int16_t>& decoded) {
  double signal = 0, noise = 0;
  // Only the length of original counts, so decoded must be at least as long.
  for (std::size_t i = 0; i < original.size(); ++i) {
    signal += double(original[i]) * original[i];
    const double d = double(original[i]) - decoded[i];
    noise += d * d;
  }
  // An exact copy would divide by zero; 200 stands for it, above any ratio these short 16-bit
  // signals reach with an error.
  if (noise == 0) return 200;
  return 10 * std::log10(signal / noise);
}

}  // namespace kelvane::codec::test
