#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "codec/codec.h"

struct gsm_state;

namespace kelvane::codec {

inline constexpr std::size_t kGsmPairBytes = 65;
inline constexpr std::size_t kGsmPairSamples = 320;

// libgsm with WAV49 packing: each 320 samples become two frames of 32 and
// 33 bytes. reset() starts on a fresh handle, so the frame pairing restarts
// with the stream.
class Gsm610Encoder final : public Encoder {
 public:
  Gsm610Encoder();
  ~Gsm610Encoder() override;
  Format format() const override { return Format::kGsm610; }
  std::size_t encode(std::span<const std::int16_t> samples, std::span<std::uint8_t> out) override;
  void reset() override;

 private:
  struct Free {
    void operator()(gsm_state* handle) const;
  };
  std::unique_ptr<gsm_state, Free> handle_;
};

class Gsm610Decoder final : public Decoder {
 public:
  Gsm610Decoder();
  ~Gsm610Decoder() override;
  Format format() const override { return Format::kGsm610; }
  std::size_t decode(std::span<const std::uint8_t> in, std::span<std::int16_t> out) override;
  void reset() override;
  // The whole of libgsm's handle (filter memories, frame pairing).
  std::vector<std::uint8_t> save_state() const override;
  bool restore_state(std::span<const std::uint8_t> state) override;

 private:
  struct Free {
    void operator()(gsm_state* handle) const;
  };
  std::unique_ptr<gsm_state, Free> handle_;
};

}  // namespace kelvane::codec
