#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codec/format.h"

namespace kelvane::codec {

// One direction of one codec for one stream: it keeps the stream's state
// (predictors, carried steps, frame pairing) from call to call.
//
// Both directions work on whole blocks (see block_size()): as many whole
// blocks as fit in both the input and the output are coded, and the rest is
// left alone. The result is the number of bytes written (Encoder) or samples
// written (Decoder).
class Encoder {
 public:
  virtual ~Encoder() = default;
  virtual Format format() const = 0;
  virtual std::size_t encode(std::span<const std::int16_t> samples,
                             std::span<std::uint8_t> out) = 0;
  // Back to the state of a new stream (a new recording).
  virtual void reset() = 0;
};

class Decoder {
 public:
  virtual ~Decoder() = default;
  virtual Format format() const = 0;
  virtual std::size_t decode(std::span<const std::uint8_t> in, std::span<std::int16_t> out) = 0;
  virtual void reset() = 0;
  // What the decoder carries from one block to the next, as bytes, and its
  // return: a decoder given back the state it had after a block decodes the
  // blocks that followed it as it did then. Empty for the codecs whose
  // blocks stand alone; restore_state is false for bytes that are not a
  // state of this decoder.
  virtual std::vector<std::uint8_t> save_state() const { return {}; }
  virtual bool restore_state(std::span<const std::uint8_t> state) { return state.empty(); }
};

// A fresh encoder or decoder; nullptr for a format value outside the enum.
std::unique_ptr<Encoder> make_encoder(Format format);
std::unique_ptr<Decoder> make_decoder(Format format);

}  // namespace kelvane::codec
