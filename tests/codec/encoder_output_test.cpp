// The encoders' exact output bytes. Recordings made by one build must be
// bit-identical with those of another: these hashes were taken from the
// encoders as first written, so any change of output, however small, shows.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/codec.h"
#include "codec/ms_adpcm.h"
#include "ms_adpcm_trials.h"

namespace kelvane::codec {
namespace {

constexpr std::size_t kSeconds = 3;
constexpr std::size_t kSamples = 8000 * kSeconds;

std::int16_t clip(double v) {
  return static_cast<std::int16_t>(std::clamp<long>(std::lround(v), -32768, 32767));
}

// A logarithmic sweep from 100 Hz to 3900 Hz at -3 dBFS.
std::vector<std::int16_t> sweep() {
  std::vector<std::int16_t> out(kSamples);
  double phase = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double hz = 100 * std::pow(39.0, double(i) / double(out.size()));
    phase += 2 * M_PI * hz / 8000.0;
    out[i] = clip(23197 * std::sin(phase));
  }
  return out;
}

// White noise at full scale, then quieter in steps of 12 dB each half second.
std::vector<std::int16_t> noise() {
  std::vector<std::int16_t> out(kSamples);
  std::uint32_t x = 2463534242u;
  for (std::size_t i = 0; i < out.size(); ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    const int shift = static_cast<int>(i / 4000) * 2;
    out[i] = static_cast<std::int16_t>(static_cast<std::int16_t>(x & 0xFFFF) >> shift);
  }
  return out;
}

// A 50 Hz square wave driven far beyond full scale, so it sits on the rails.
std::vector<std::int16_t> clipped_square() {
  std::vector<std::int16_t> out(kSamples);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = clip((i / 80) % 2 ? -90000.0 : 90000.0);
  return out;
}

// Silence broken by short full-scale tone bursts and single-sample clicks.
std::vector<std::int16_t> silence_and_bursts() {
  std::vector<std::int16_t> out(kSamples, 0);
  for (std::size_t at = 3000; at + 200 < out.size(); at += 5300) {
    for (std::size_t i = 0; i < 200; ++i)
      out[at + i] = clip(32767 * std::sin(2 * M_PI * 1020 * double(i) / 8000.0));
    out[at + 2600] = 32767;
    out[at + 2601] = -32768;
  }
  return out;
}

std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (const std::uint8_t b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

// Encodes the signals one after another through one encoder, without a reset
// between them (the carried state crosses each join), and hashes the bytes.
std::uint64_t encoded_hash(Format format) {
  std::vector<std::int16_t> all;
  for (const auto& part : {sweep(), noise(), clipped_square(), silence_and_bursts()})
    all.insert(all.end(), part.begin(), part.end());
  const auto block = block_size(format);
  std::vector<std::uint8_t> out(all.size() / block.samples * block.bytes);
  auto encoder = make_encoder(format);
  // Fed in uneven pieces, as the recording engine may hand them over.
  std::size_t done_in = 0, done_out = 0;
  for (std::size_t piece = 1; done_in + block.samples <= all.size(); ++piece) {
    const std::size_t blocks = std::min(piece % 5 + 1, (all.size() - done_in) / block.samples);
    done_out += encoder->encode(std::span(all).subspan(done_in, blocks * block.samples),
                                std::span(out).subspan(done_out));
    done_in += blocks * block.samples;
  }
  EXPECT_EQ(done_out, out.size());
  return fnv1a(out);
}

// The block encoder written as plainly as possible: each pair in turn, each
// trial run to the end. The encoder proper must choose exactly as this does.
class PlainMsAdpcm {
 public:
  void encode_block(std::span<const std::int16_t> in, std::span<std::uint8_t> out) {
    const int s0 = std::clamp(carried_, 16, 32767);
    std::size_t best_pair = 0;
    int best_step = s0;
    std::int64_t best_error = 0;
    for (std::size_t k = 0; k < kPairs.size(); ++k) {
      const std::int64_t e0 = error(in, k, s0);
      State probe{in[1], in[0], s0};
      for (std::size_t i = 2; i < 34; ++i)
        code(in[i], k, probe);
      const int s1 = std::clamp((3 * s0 + probe.step) / 4, 16, 32767);
      const std::int64_t e1 = error(in, k, s1);
      if (k == 0 || e0 < best_error || e1 < best_error) {
        best_pair = k;
        best_step = e0 <= e1 ? s0 : s1;
        best_error = std::min(e0, e1);
      }
    }
    out[0] = static_cast<std::uint8_t>(best_pair);
    out[1] = static_cast<std::uint8_t>(best_step & 0xFF);
    out[2] = static_cast<std::uint8_t>(best_step >> 8);
    out[3] = static_cast<std::uint8_t>(in[1] & 0xFF);
    out[4] = static_cast<std::uint8_t>((in[1] >> 8) & 0xFF);
    out[5] = static_cast<std::uint8_t>(in[0] & 0xFF);
    out[6] = static_cast<std::uint8_t>((in[0] >> 8) & 0xFF);
    State s{in[1], in[0], best_step};
    for (std::size_t i = 2; i < in.size(); i += 2) {
      const int high = code(in[i], best_pair, s);
      out[7 + (i - 2) / 2] = static_cast<std::uint8_t>((high << 4) | code(in[i + 1], best_pair, s));
    }
    carried_ = s.step;
  }

 private:
  struct State {
    int p1, p2, step;
  };
  static constexpr std::array<std::array<int, 2>, 7> kPairs = {
      {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};
  static constexpr std::array<int, 16> kAdapt = {230, 230, 230, 230, 307, 409, 512, 614,
                                                 768, 614, 512, 409, 307, 230, 230, 230};

  static int code(int x, std::size_t k, State& s) {
    const int prediction = (s.p1 * kPairs[k][0] + s.p2 * kPairs[k][1]) >> 8;
    const int t = x - prediction + 8 * s.step + (s.step >> 1);
    const int c = (t <= 0 ? 0 : std::min(t / s.step, 15)) - 8;
    s.p2 = s.p1;
    s.p1 = std::clamp(prediction + c * s.step, -32768, 32767);
    s.step = std::clamp((kAdapt[c & 15] * s.step) >> 8, 16, 1 << 21);
    return c & 15;
  }

  static std::int64_t error(std::span<const std::int16_t> in, std::size_t k, int step) {
    State s{in[1], in[0], step};
    std::int64_t sum = 0;
    for (std::size_t i = 2; i < in.size(); ++i) {
      code(in[i], k, s);
      const std::int64_t d = in[i] - s.p1;
      sum += d * d;
    }
    return static_cast<std::int64_t>(std::sqrt(double(sum) / double(in.size())));
  }

  int carried_ = 0;
};

// Random blocks of many kinds, with the step carried across them: loud and
// quiet noise, random walks, constants and tiny signals where several
// candidates tie.
TEST(MsAdpcmChoice, AgreesWithThePlainEncoderOnRandomBlocks) {
  std::uint32_t x = 88172645u;
  const auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  MsAdpcmEncoder encoder;
  PlainMsAdpcm plain;
  std::array<std::int16_t, kMsAdpcmBlockSamples> in;
  std::array<std::uint8_t, kMsAdpcmBlockBytes> got, want;
  for (int b = 0; b < 1200; ++b) {
    const int kind = static_cast<int>(next() % 5);
    const int shift = static_cast<int>(next() % 16);
    int walk = static_cast<std::int16_t>(next());
    const auto dc = static_cast<std::int16_t>(next());
    for (auto& v : in) {
      const int r = static_cast<std::int16_t>(next()) >> shift;
      switch (kind) {
        case 0:
          v = static_cast<std::int16_t>(r);
          break;
        case 1:
          walk = std::clamp(walk + r, -32768, 32767);
          v = static_cast<std::int16_t>(walk);
          break;
        case 2:
          v = dc;
          break;
        case 3:
          v = static_cast<std::int16_t>(next() % 3) - 1;
          break;
        default:
          v = next() % 2 ? 32767 : -32768;
          break;
      }
    }
    encoder.encode_block(in, got);
    plain.encode_block(in, want);
    ASSERT_EQ(got, want) << "block " << b << " of kind " << kind;
  }
}

// The trials give the same results on every processor: the baseline vector
// unit against the widest one here, over the test signals with steps from
// the smallest to the largest a block header holds.
TEST(MsAdpcmChoice, BaselineUnitAgreesWithTheWidest) {
  std::vector<std::int16_t> all;
  for (const auto& part : {sweep(), noise(), clipped_square(), silence_and_bursts()})
    all.insert(all.end(), part.begin(), part.end());
  constexpr std::array<int, 5> kSteps = {16, 17, 300, 5000, 32767};
  MsAdpcmTrials wide, base;
  for (std::size_t b = 0; (b + 1) * kMsAdpcmBlockSamples <= all.size(); ++b) {
    const auto block =
        std::span(all).subspan(b * kMsAdpcmBlockSamples).first<kMsAdpcmBlockSamples>();
    const int s0 = kSteps[b % kSteps.size()];
    run_ms_adpcm_trials(block, s0, wide, TrialUnit::kWidest);
    run_ms_adpcm_trials(block, s0, base, TrialUnit::kBaseline);
    ASSERT_EQ(wide.s1, base.s1) << "block " << b;
    ASSERT_EQ(wide.error, base.error) << "block " << b;
    ASSERT_EQ(wide.end_step, base.end_step) << "block " << b;
    for (std::size_t i = 0; i < kAdpcmCodedSamples; ++i) {
      for (int t = 0; t < 2; ++t) {
        ASSERT_TRUE(std::equal(wide.codes[i][t].begin(), wide.codes[i][t].begin() + 7,
                               base.codes[i][t].begin()))
            << "block " << b << " sample " << i;
      }
    }
  }
}

struct EncoderGolden {
  Format format;
  std::uint64_t hash;
};

void PrintTo(const EncoderGolden& g, std::ostream* os) {
  *os << "format " << static_cast<int>(g.format);
}

class EncoderOutput : public ::testing::TestWithParam<EncoderGolden> {};

TEST_P(EncoderOutput, MatchesTheBytesOfTheFirstEncoder) {
  EXPECT_EQ(encoded_hash(GetParam().format), GetParam().hash);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, EncoderOutput,
    ::testing::Values(EncoderGolden{Format::kPcm16, 4170873925236078660ull},
                      EncoderGolden{Format::kAlaw, 8343474426650560782ull},
                      EncoderGolden{Format::kUlaw, 15476841628249851577ull},
                      EncoderGolden{Format::kOkiAdpcm, 17951652992917669095ull},
                      EncoderGolden{Format::kMsAdpcm, 10088450045835782430ull},
                      EncoderGolden{Format::kGsm610, 16784316888157621232ull}),
    [](const auto& info) { return std::to_string(static_cast<int>(info.param.format)); });

}  // namespace
}  // namespace kelvane::codec
