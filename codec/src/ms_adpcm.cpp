#include "codec/ms_adpcm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace kelvane::codec {
namespace {

struct Pair {
  int c1;
  int c2;
};
constexpr std::array<Pair, 7> kPairs = {
    {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};
constexpr std::array<int, 16> kAdaptation = {230, 230, 230, 230, 307, 409, 512, 614,
                                             768, 614, 512, 409, 307, 230, 230, 230};
constexpr int kMinStep = 16;
// The block header holds the step as a signed 16-bit value.
constexpr int kMaxHeaderStep = 32767;
// Far above any step a real stream reaches; keeps hostile blocks from
// overflowing the arithmetic.
constexpr int kMaxStep = 1 << 21;
static_assert(768LL * kMaxStep < (1LL << 31));

constexpr std::size_t kCodedSamples = kMsAdpcmBlockSamples - 2;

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
  const int t = x - prediction + 8 * ch.step + (ch.step >> 1);
  const int code = (t <= 0 ? 0 : std::min(t / ch.step, 15)) - 8;
  const int reconstructed = std::clamp(prediction + code * ch.step, -32768, 32767);
  const int nibble = code & 15;
  ch.step = next_step(ch.step, nibble);
  ch.p2 = ch.p1;
  ch.p1 = reconstructed;
  return nibble;
}

constexpr std::size_t kTrials = 2 * kPairs.size();

// Root mean square errors (integer part, over all 500 samples; the two stored
// samples count as exact) of whole-block trials: trial 2k codes with pair k
// and step s0, trial 2k+1 with pair k and steps[k]. The fourteen trials run
// side by side: their chains of dependent steps are independent, so the
// processor overlaps them.
std::array<std::int64_t, kTrials> trial_errors(
    std::span<const std::int16_t, kMsAdpcmBlockSamples> in, int s0,
    const std::array<int, kPairs.size()>& steps) {
  std::array<Channel, kTrials> ch;
  for (std::size_t t = 0; t < kTrials; ++t)
    ch[t] = {in[1], in[0], t % 2 ? steps[t / 2] : s0};
  std::array<std::int64_t, kTrials> sum{};
  for (std::size_t i = 2; i < kMsAdpcmBlockSamples; ++i) {
    const int x = in[i];
    for (std::size_t t = 0; t < kTrials; ++t) {
      encode_sample(x, kPairs[t / 2], ch[t]);
      const std::int64_t d = x - ch[t].p1;
      sum[t] += d * d;
    }
  }
  std::array<std::int64_t, kTrials> error;
  for (std::size_t t = 0; t < kTrials; ++t) {
    error[t] = static_cast<std::int64_t>(
        std::sqrt(static_cast<double>(sum[t]) / static_cast<double>(kMsAdpcmBlockSamples)));
  }
  return error;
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
  const int s0 = std::clamp(carried_step_, kMinStep, kMaxHeaderStep);
  // Each pair's second candidate step follows the first 32 coded samples.
  std::array<int, kPairs.size()> s1;
  for (std::size_t k = 0; k < kPairs.size(); ++k) {
    Channel trial{in[1], in[0], s0};
    for (std::size_t i = 2; i < 2 + 32; ++i)
      encode_sample(in[i], kPairs[k], trial);
    s1[k] = std::clamp((3 * s0 + trial.step) / 4, kMinStep, kMaxHeaderStep);
  }
  const std::array<std::int64_t, kTrials> errors = trial_errors(in, s0, s1);

  std::size_t best_pair = 0;
  int best_step = s0;
  std::int64_t best_error = 0;
  for (std::size_t k = 0; k < kPairs.size(); ++k) {
    const std::int64_t e0 = errors[2 * k];
    const std::int64_t e1 = errors[2 * k + 1];
    if (k == 0 || e0 < best_error || e1 < best_error) {
      best_pair = k;
      best_step = e0 <= e1 ? s0 : s1[k];
      best_error = std::min(e0, e1);
    }
  }

  out[0] = static_cast<std::uint8_t>(best_pair);
  put16(&out[1], best_step);
  put16(&out[3], in[1]);
  put16(&out[5], in[0]);
  const bool keep = reconstruction.size() >= kMsAdpcmBlockSamples;
  if (keep) {
    reconstruction[0] = in[0];
    reconstruction[1] = in[1];
  }
  Channel ch{in[1], in[0], best_step};
  for (std::size_t i = 0; i < kCodedSamples; i += 2) {
    const int high = encode_sample(in[2 + i], kPairs[best_pair], ch);
    if (keep) reconstruction[2 + i] = static_cast<std::int16_t>(ch.p1);
    const int low = encode_sample(in[3 + i], kPairs[best_pair], ch);
    if (keep) reconstruction[3 + i] = static_cast<std::int16_t>(ch.p1);
    out[7 + i / 2] = static_cast<std::uint8_t>((high << 4) | low);
  }
  carried_step_ = ch.step;
}

std::size_t MsAdpcmEncoder::encode(std::span<const std::int16_t> samples,
                                   std::span<std::uint8_t> out) {
  const std::size_t blocks =
      std::min(samples.size() / kMsAdpcmBlockSamples, out.size() / kMsAdpcmBlockBytes);
  for (std::size_t b = 0; b < blocks; ++b) {
    encode_block(samples.subspan(b * kMsAdpcmBlockSamples).first<kMsAdpcmBlockSamples>(),
                 out.subspan(b * kMsAdpcmBlockBytes).first<kMsAdpcmBlockBytes>());
  }
  return blocks * kMsAdpcmBlockBytes;
}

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
