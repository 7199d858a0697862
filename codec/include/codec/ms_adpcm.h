#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "codec/codec.h"

namespace kelvane::codec {

inline constexpr std::size_t kMsAdpcmBlockBytes = 256;
inline constexpr std::size_t kMsAdpcmBlockSamples = 500;

// Microsoft ADPCM (wave format tag 2) with the standard seven coefficient
// pairs. The encoder picks a pair and a start step per block by trial and
// carries the step from block to block.
class MsAdpcmEncoder final : public Encoder {
 public:
  Format format() const override { return Format::kMsAdpcm; }
  std::size_t encode(std::span<const std::int16_t> samples, std::span<std::uint8_t> out) override;
  void reset() override { carried_step_ = 0; }
  // One block: 500 samples to 256 bytes. `reconstruction`, when it holds 500
  // samples, receives what a decoder will make of the block.
  void encode_block(std::span<const std::int16_t, kMsAdpcmBlockSamples> samples,
                    std::span<std::uint8_t, kMsAdpcmBlockBytes> out,
                    std::span<std::int16_t> reconstruction = {});

 private:
  int carried_step_ = 0;
};

// Decodes blocks of `block_bytes` (at least 7), each giving
// (block_bytes - 7) * 2 + 2 samples; 256-byte blocks by default.
class MsAdpcmDecoder final : public Decoder {
 public:
  explicit MsAdpcmDecoder(std::size_t block_bytes = kMsAdpcmBlockBytes);
  Format format() const override { return Format::kMsAdpcm; }
  std::size_t decode(std::span<const std::uint8_t> in, std::span<std::int16_t> out) override;
  void reset() override { warning_ = {}; }
  std::size_t block_bytes() const { return block_bytes_; }
  std::size_t block_samples() const { return (block_bytes_ - 7) * 2 + 2; }
  // Empty, or the text of the last block that named a predictor index beyond
  // the table (decoded with index 0).
  std::string_view warning() const { return warning_; }

 private:
  void decode_block(std::span<const std::uint8_t> block, std::span<std::int16_t> out);

  std::size_t block_bytes_;
  std::string_view warning_;
};

}  // namespace kelvane::codec
