/*
 * Turns 16-bit samples into fixed-size blocks of 4-bit codes and back. A block has a 7-byte header
 * holding the index of a coefficient pair, a step and two samples in full; the codes follow, two
 * to a byte. The encoder has run_ms_adpcm_trials code the block with each pair and two starting
 * steps, keeps the trial with the smallest error and carries its last step into the next block, so
 * blocks must be encoded in order. The decoder rebuilds each block from that block's header alone.
 */
#include "codec/ms_adpcm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "ms_adpcm_trials.h"

namespace kelvane::codec {
namespace {

using Pair = AdpcmPair;
constexpr const auto& kPairs = kAdpcmPairs;
// Indexed by the raw nibble, so entries 8 to 15 belong to codes -8 to -1. The factors are in
// 1/256: 230 shrinks the step by about a tenth, 768 triples it.
constexpr std::array<int, 16> kAdaptation = {230, 230, 230, 230, 307, 409, 512, 614,
                                             768, 614, 512, 409, 307, 230, 230, 230};
constexpr int kMinStep = kAdpcmMinStep;
constexpr int kMaxHeaderStep = kAdpcmMaxHeaderStep;
constexpr int kMaxStep = kAdpcmMaxStep;

constexpr std::size_t kCodedSamples = kMsAdpcmBlockSamples - 2;

// With step 16 and nibble 0 the product gives 230 * 16 >> 8 = 14, which the clamp lifts back to
// 16; the step never reaches zero, so encode_sample can divide by it.
int next_step(int step, int nibble) {
  return std::clamp((kAdaptation[nibble] * step) >> 8, kMinStep, kMaxStep);
}

struct Channel {
  int p1;  // last reconstructed sample
  int p2;  // the one before
  int step;
};

// Codes one sample; returns the nibble and updates the predictor.
int encode_sample(int x, const Pair& pair, Channel& ch) {
  const int prediction = (ch.p1 * pair.c1 + ch.p2 * pair.c2) >> 8;
  // Adding 8.5 steps makes the quotient the nearest code plus 8. With step 16 and a difference of
  // 40, t is 176, 176 / 16 is 11 and the code is 3.
  const int t = x - prediction + 8 * ch.step + (ch.step >> 1);
  const int code = (t <= 0 ? 0 : std::min(t / ch.step, 15)) - 8;
  const int reconstructed = std::clamp(prediction + code * ch.step, -32768, 32767);
  const int nibble = code & 15;
  ch.step = next_step(ch.step, nibble);
  ch.p2 = ch.p1;
  ch.p1 = reconstructed;
  return nibble;
}

void put16(std::uint8_t* p, int v) {
  const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
  p[0] = static_cast<std::uint8_t>(u & 0xFF);
  p[1] = static_cast<std::uint8_t>(u >> 8);
}

int get16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}

}  // namespace

void MsAdpcmEncoder::encode_block(std::span<const std::int16_t, kMsAdpcmBlockSamples> in,
                                  std::span<std::uint8_t, kMsAdpcmBlockBytes> out,
                                  std::span<std::int16_t> reconstruction) {
  // The carried step may have grown past what the header's signed 16 bits can hold.
  const int s0 = std::clamp(carried_step_, kMinStep, kMaxHeaderStep);
  MsAdpcmTrials trials;
  run_ms_adpcm_trials(in, s0, trials);

  // Pair k replaces the best so far when it is the first, or when either of
  // its errors is smaller; it keeps s0 unless s1 did strictly better.
  std::size_t best_pair = 0;
  std::size_t best_trial = 0;
  std::int64_t best_error = 0;
  for (std::size_t k = 0; k < kPairs.size(); ++k) {
    const std::int64_t e0 = trials.error[0][k];
    const std::int64_t e1 = trials.error[1][k];
    if (k == 0 || e0 < best_error || e1 < best_error) {
      best_pair = k;
      best_trial = e0 <= e1 ? 0 : 1;
      best_error = std::min(e0, e1);
    }
  }
  const int best_step = best_trial == 0 ? s0 : trials.s1[best_pair];

  out[0] = static_cast<std::uint8_t>(best_pair);
  put16(&out[1], best_step);
  put16(&out[3], in[1]);
  put16(&out[5], in[0]);
  // The trial has coded the block already: its codes are the block's.
  for (std::size_t i = 0; i < kCodedSamples; i += 2) {
    // Trial codes are stored plus 8; flipping bit 3 gives the two's complement nibble. Code -3 is
    // stored as 5, and 5 ^ 8 = 13.
    const int high = trials.codes[i][best_trial][best_pair] ^ 8;
    const int low = trials.codes[i + 1][best_trial][best_pair] ^ 8;
    out[7 + i / 2] = static_cast<std::uint8_t>((high << 4) | low);
  }
  carried_step_ = trials.end_step[best_trial][best_pair];

  if (reconstruction.size() >= kMsAdpcmBlockSamples) {
    reconstruction[0] = in[0];
    reconstruction[1] = in[1];
    // The trials keep no samples, so the winner is coded again from the header values to get what
    // the decoder will output.
    Channel ch{in[1], in[0], best_step};
    for (std::size_t i = 2; i < kMsAdpcmBlockSamples; ++i) {
      encode_sample(in[i], kPairs[best_pair], ch);
      reconstruction[i] = static_cast<std::int16_t>(ch.p1);
    }
  }
}

std::size_t MsAdpcmEncoder::encode(std::span<const std::int16_t> samples,
                                   std::span<std::uint8_t> out) {
  // Samples that do not fill a block are left uncoded; the caller can tell from the returned byte
  // count.
  const std::size_t blocks =
      std::min(samples.size() / kMsAdpcmBlockSamples, out.size() / kMsAdpcmBlockBytes);
  for (std::size_t b = 0; b < blocks; ++b) {
    encode_block(samples.subspan(b * kMsAdpcmBlockSamples).first<kMsAdpcmBlockSamples>(),
                 out.subspan(b * kMsAdpcmBlockBytes).first<kMsAdpcmBlockBytes>());
  }
  return blocks * kMsAdpcmBlockBytes;
}

// At least 7 bytes, so that decode_block can read a whole header.
MsAdpcmDecoder::MsAdpcmDecoder(std::size_t block_bytes)
    : block_bytes_(std::max<std::size_t>(block_bytes, 7)) {}

void MsAdpcmDecoder::decode_block(std::span<const std::uint8_t> block,
                                  std::span<std::int16_t> out) {
  std::size_t predictor = block[0];
  if (predictor >= kPairs.size()) {
    warning_ = "MSADPCM bpred >= nCoef, arbitrarily using 0\n";
    predictor = 0;
  }
  const Pair& pair = kPairs[predictor];
  // The step read from the input may be zero or negative, such as FF FF giving -1; the clamp
  // raises it to 16.
  Channel ch{get16(&block[3]), get16(&block[5]), std::clamp(get16(&block[1]), kMinStep, kMaxStep)};
  out[0] = static_cast<std::int16_t>(ch.p2);
  out[1] = static_cast<std::int16_t>(ch.p1);
  std::size_t n = 2;
  for (std::size_t i = 7; i < block.size(); ++i) {
    for (const int nibble : {block[i] >> 4, block[i] & 15}) {
      const int code = nibble >= 8 ? nibble - 16 : nibble;
      const int prediction = (ch.p1 * pair.c1 + ch.p2 * pair.c2) >> 8;
      const int reconstructed = std::clamp(prediction + code * ch.step, -32768, 32767);
      ch.step = next_step(ch.step, nibble);
      ch.p2 = ch.p1;
      ch.p1 = reconstructed;
      out[n++] = static_cast<std::int16_t>(reconstructed);
    }
  }
}

std::size_t MsAdpcmDecoder::decode(std::span<const std::uint8_t> in, std::span<std::int16_t> out) {
  const std::size_t blocks = std::min(in.size() / block_bytes_, out.size() / block_samples());
  for (std::size_t b = 0; b < blocks; ++b) {
    decode_block(in.subspan(b * block_bytes_, block_bytes_),
                 out.subspan(b * block_samples(), block_samples()));
  }
  return blocks * block_samples();
}

}  // namespace kelvane::codec
