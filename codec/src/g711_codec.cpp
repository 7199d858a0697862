/*
 * Wraps the G.711 look-ups in the stream interfaces, one class per direction for both laws. The
 * format given at construction selects the function on each call; one sample is one byte, so no
 * block is ever left partial.
 */
#include <algorithm>

#include "codec/g711.h"
#include "simple_codecs.h"

namespace kelvane::codec::detail {
namespace {

class G711Encoder final : public Encoder {
 public:
  explicit G711Encoder(Format format) : format_(format) {}
  Format format() const override { return format_; }
  std::size_t encode(std::span<const std::int16_t> samples, std::span<std::uint8_t> out) override {
    const std::size_t n = std::min(samples.size(), out.size());
    // Chosen once per call, outside the loop. Whatever is not kAlaw is coded as µ-law, so the
    // factories rely on being given one of the two.
    const auto code = format_ == Format::kAlaw ? &alaw_encode : &ulaw_encode;
    for (std::size_t i = 0; i < n; ++i)
      out[i] = code(samples[i]);
    return n;
  }
  // Nothing is carried between samples, so there is no state to clear.
  void reset() override {}

 private:
  Format format_;
};

class G711Decoder final : public Decoder {
 public:
  explicit G711Decoder(Format format) : format_(format) {}
  Format format() const override { return format_; }
  std::size_t decode(std::span<const std::uint8_t> in, std::span<std::int16_t> out) override {
    const std::size_t n = std::min(in.size(), out.size());
    const auto sample = format_ == Format::kAlaw ? &alaw_decode : &ulaw_decode;
    for (std::size_t i = 0; i < n; ++i)
      out[i] = sample(in[i]);
    return n;
  }
  void reset() override {}

 private:
  Format format_;
};

}  // namespace

std::unique_ptr<Encoder> make_g711_encoder(Format format) {
  return std::make_unique<G711Encoder>(format);
}
std::unique_ptr<Decoder> make_g711_decoder(Format format) {
  return std::make_unique<G711Decoder>(format);
}

}  // namespace kelvane::codec::detail
