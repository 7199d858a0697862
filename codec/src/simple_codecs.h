#pragma once

#include <memory>

#include "codec/codec.h"

// Codecs of one sample at a time, for the factory.
namespace kelvane::codec::detail {

std::unique_ptr<Encoder> make_pcm16_encoder();
std::unique_ptr<Decoder> make_pcm16_decoder();
// format is kAlaw or kUlaw.
std::unique_ptr<Encoder> make_g711_encoder(Format format);
std::unique_ptr<Decoder> make_g711_decoder(Format format);

}  // namespace kelvane::codec::detail
