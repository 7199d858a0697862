/*
 * Copies 16-bit samples to and from byte pairs, low byte first, behind the encoder and decoder
 * interfaces. Neither class keeps state, so reset() has nothing to do and calls are independent.
 */
#include <algorithm>

#include "simple_codecs.h"

namespace kelvane::codec::detail {
namespace {

// Wave files are little-endian whatever the host.
class Pcm16Encoder final : public Encoder {
 public:
  Format format() const override { return Format::kPcm16; }
  std::size_t encode(std::span<const std::int16_t> samples, std::span<std::uint8_t> out) override {
    // Only whole samples that fit are written; a spare odd byte of output stays untouched.
    const std::size_t n = std::min(samples.size(), out.size() / 2);
    for (std::size_t i = 0; i < n; ++i) {
      // Unsigned, so that the shift brings in zeros: -2 becomes FFFE, stored as FE, FF.
      const auto v = static_cast<std::uint16_t>(samples[i]);
      out[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
      out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    return 2 * n;
  }
  void reset() override {}
};

class Pcm16Decoder final : public Decoder {
 public:
  Format format() const override { return Format::kPcm16; }
  std::size_t decode(std::span<const std::uint8_t> in, std::span<std::int16_t> out) override {
    // An odd last input byte is ignored.
    const std::size_t n = std::min(in.size() / 2, out.size());
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = static_cast<std::int16_t>(in[2 * i] | (in[2 * i + 1] << 8));
    }
    return n;
  }
  void reset() override {}
};

}  // namespace

std::unique_ptr<Encoder> make_pcm16_encoder() {
  return std::make_unique<Pcm16Encoder>();
}
std::unique_ptr<Decoder> make_pcm16_decoder() {
  return std::make_unique<Pcm16Decoder>();
}

}  // namespace kelvane::codec::detail
