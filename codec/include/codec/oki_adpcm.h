#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/codec.h"

namespace kelvane::codec {

// OKI (Dialogic) ADPCM state: the predicted value on a 12-bit scale and the
// step index (0..48); both 0 for a new stream.
struct OkiState {
  std::int16_t predicted = 0;
  std::int32_t index = 0;
};

// Samples to packed codes: two codes per byte, the earlier sample in the high
// nibble; `samples` must be even-sized to be coded whole.
class OkiEncoder final : public Encoder {
 public:
  Format format() const override { return Format::kOkiAdpcm; }
  std::size_t encode(std::span<const std::int16_t> samples, std::span<std::uint8_t> out) override;
  void reset() override { state_ = {}; }
  // One sample to one 4-bit code.
  std::uint8_t encode_one(std::int16_t sample);
  const OkiState& state() const { return state_; }

 private:
  OkiState state_;
};

class OkiDecoder final : public Decoder {
 public:
  Format format() const override { return Format::kOkiAdpcm; }
  std::size_t decode(std::span<const std::uint8_t> in, std::span<std::int16_t> out) override;
  void reset() override { state_ = {}; }
  std::vector<std::uint8_t> save_state() const override;
  bool restore_state(std::span<const std::uint8_t> state) override;
  std::int16_t decode_one(std::uint8_t code);

 private:
  OkiState state_;
};

}  // namespace kelvane::codec
