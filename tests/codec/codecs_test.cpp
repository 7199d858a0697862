/*
 * Checks the codecs in two ways. Fixed tests pin known codes, clamping at the limits, reset and
 * unusual block headers, mostly by comparing an encoder's own state or reconstruction with what
 * the decoder returns. A parameterized round trip then sends generated signals through
 * make_encoder and make_decoder for six formats and holds the result to a signal-to-noise floor.
 * The ADPCM encoders carry state from one call to the next, so samples and blocks must be fed in
 * order.
 */
#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "codec/codec.h"
#include "codec/g711.h"
#include "codec/gsm610.h"
#include "codec/ms_adpcm.h"
#include "codec/oki_adpcm.h"
#include "signals.h"

namespace kelvane::codec {
namespace {

using test::Signal;

TEST(G711, KnownCodes) {
  EXPECT_EQ(alaw_encode(-32768), 0xAA);
  EXPECT_EQ(alaw_encode(32767), 0x2A);
  // 0x55 and 0xD5 differ only in bit 7 and give the quietest pair, 8 and -8. This A-law has no
  // code for zero.
  EXPECT_EQ(alaw_decode(0xD5), -8);
  EXPECT_EQ(alaw_decode(0x55), 8);
  EXPECT_EQ(ulaw_encode(0), 0xFF);
  EXPECT_EQ(ulaw_decode(0xFF), 0);
  EXPECT_EQ(ulaw_encode(32767), 0x80);
  EXPECT_EQ(ulaw_encode(-32768), 0x00);
}

// Decoding loses nothing here: each code's sample value must fall back into the interval of that
// same code, so audio already in G.711 can be decoded and encoded again without further loss.
TEST(G711, EveryCodeSurvivesDecodeAndEncode) {
  for (int c = 0; c < 256; ++c) {
    const auto code = static_cast<std::uint8_t>(c);
    EXPECT_EQ(alaw_encode(alaw_decode(code)), code) << c;
    // 0x7F is µ-law's negative zero; it comes back as positive zero 0xFF.
    if (c != 0x7F) {
      EXPECT_EQ(ulaw_encode(ulaw_decode(code)), code) << c;
    }
  }
}

TEST(G711, AlawSignBitIsReversed) {
  // Bit 7 set marks a negative sample, the opposite of standard A-law.
  for (int c = 0; c < 128; ++c) {
    EXPECT_GT(alaw_decode(static_cast<std::uint8_t>(c)), 0);
    EXPECT_EQ(alaw_decode(static_cast<std::uint8_t>(c | 0x80)),
              -alaw_decode(static_cast<std::uint8_t>(c)));
  }
}

// Codes 0 and 8 differ only in the sign bit, so the predictor steps up and back down around zero
// while the step index rests at its lowest value.
TEST(OkiAdpcm, SilenceFromResetAlternatesZeroAndEight) {
  OkiEncoder encoder;
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(encoder.encode_one(0), i % 2 == 0 ? 0 : 8);
    EXPECT_EQ(encoder.state().index, 0);
  }
}

TEST(OkiAdpcm, EncoderTracksDecoderAtFullScale) {
  // A full-scale square wave drives the predictor to its limit; the encoder
  // must clamp like the decoder or the two drift apart for good.
  OkiEncoder encoder;
  OkiDecoder decoder;
  for (int i = 0; i < 4000; ++i) {
    // Forty samples low, then forty high, starting at -32768. That gives the predictor time to run
    // into its limit on both sides, a hundred half-waves in all.
    const std::int16_t x = (i / 40) % 2 ? 32767 : -32768;
    const std::int16_t y = decoder.decode_one(encoder.encode_one(x));
    // The predictor works on a scale 16 times coarser than the 16-bit output. Asserting on each
    // sample stops the test where the two first part, since later differences would only follow
    // from that one.
    ASSERT_EQ(y, encoder.state().predicted * 16) << "sample " << i;
  }
}

TEST(MsAdpcm, HeaderStepStaysWithinSignedRangeAndDecodesAsEncoded) {
  // Blocks that end in full-scale alternation leave the adapted step far
  // beyond what the next block's signed 16-bit header field can hold.
  std::vector<std::int16_t> in(kMsAdpcmBlockSamples * 3);
  // Samples 488 to 499 of each 500-sample block swing between the rails, and the sine before them
  // is loud but regular. The step carried out of one block thus meets the header of the next.
  for (std::size_t i = 0; i < in.size(); ++i) {
    in[i] = i % kMsAdpcmBlockSamples >= kMsAdpcmBlockSamples - 12
                ? (i % 2 ? 32767 : -32768)
                : static_cast<std::int16_t>(27285 * std::sin(i * 0.3685));
  }
  MsAdpcmEncoder encoder;
  MsAdpcmDecoder decoder;
  std::array<std::uint8_t, kMsAdpcmBlockBytes> block;
  std::vector<std::int16_t> rebuilt(kMsAdpcmBlockSamples), decoded(kMsAdpcmBlockSamples);
  for (std::size_t b = 0; b < 3; ++b) {
    encoder.encode_block(std::span(in).subspan(b * 500).first<500>(), block, rebuilt);
    // Bytes 1 and 2 hold the step, low byte first. Reading it as signed is the point: a step of
    // 40000 would come back as -25536 and fail the check below.
    const int step = static_cast<std::int16_t>(block[1] | (block[2] << 8));
    EXPECT_GE(step, 16) << "block " << b;
    ASSERT_EQ(decoder.decode(block, decoded), decoded.size());
    ASSERT_EQ(decoded, rebuilt) << "block " << b;
  }
  EXPECT_TRUE(decoder.warning().empty());
}

// The first decode uses pair 0 with the smallest step, 16, and gives the reference. Only byte 0
// then changes, to an index past the seven pairs, so equal output shows that pair 0 was used
// again.
TEST(MsAdpcm, PredictorBeyondTableDecodesWithFirstPair) {
  std::array<std::uint8_t, kMsAdpcmBlockBytes> block{};
  block[1] = 16;
  std::vector<std::int16_t> a(500), b(500);
  MsAdpcmDecoder decoder;
  decoder.decode(block, a);
  EXPECT_TRUE(decoder.warning().empty());
  block[0] = 9;
  decoder.decode(block, b);
  EXPECT_EQ(decoder.warning(), "MSADPCM bpred >= nCoef, arbitrarily using 0\n");
  EXPECT_EQ(a, b);
}

// Nibble 8 stands for -8 steps and multiplies the step by 768/256, that is by 3. The header starts
// it at 0x7FFF, the largest positive value, so without limits on step and sample the products
// would soon outgrow an int. The output must end on the negative rail.
TEST(MsAdpcm, HostileBlockDecodesWithinRange) {
  // Every code asks for the largest step growth; the arithmetic must hold.
  std::array<std::uint8_t, kMsAdpcmBlockBytes> block;
  block.fill(0x88);
  block[0] = 1;
  block[1] = 0xFF;
  block[2] = 0x7F;
  std::vector<std::int16_t> out(500);
  MsAdpcmDecoder decoder;
  ASSERT_EQ(decoder.decode(block, out), out.size());
  EXPECT_EQ(out.back(), -32768);
}

// The two tones differ in pitch and level, so filter state left over from the first would change
// the bytes of the second. The fresh encoder supplies the bytes to match.
TEST(Gsm610, ResetStartsLikeANewEncoder) {
  const auto first = test::tone(440, -6, kGsmPairSamples * 3);
  const auto second = test::tone(1000, -10, kGsmPairSamples * 2);
  Gsm610Encoder reused, fresh;
  std::vector<std::uint8_t> a(kGsmPairBytes * 3), b(kGsmPairBytes * 2), c(kGsmPairBytes * 2);
  ASSERT_EQ(reused.encode(first, a), a.size());
  reused.reset();
  ASSERT_EQ(reused.encode(second, b), b.size());
  ASSERT_EQ(fresh.encode(second, c), c.size());
  EXPECT_EQ(b, c);
}

// Round trips through every codec, with a floor on the signal-to-noise ratio
// per codec and signal.
struct RoundTrip {
  Format format;
  double tone_low_db;   // tones at -20 dBFS
  double tone_full_db;  // tones at 0 dBFS
  double noise_db;
};

// GoogleTest finds this by argument lookup and prints the format number in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const RoundTrip& r, std::ostream* os) {
  *os << "format " << static_cast<int>(r.format);
}

class CodecRoundTrip : public ::testing::TestWithParam<std::tuple<RoundTrip, Signal>> {};

TEST_P(CodecRoundTrip, DecodesWithinTolerance) {
  const auto [spec, signal] = GetParam();
  const BlockSize block = block_size(spec.format);
  // Whole blocks only, a little over 8000 samples. With 500-sample blocks this is 500 * (16 + 2) =
  // 9000, which leaves room for the burst around sample 1000.
  const std::size_t n = block.samples * (8000 / block.samples + 2);
  const std::vector<std::int16_t> in = test::make_signal(signal, n, block.samples);

  auto encoder = make_encoder(spec.format);
  auto decoder = make_decoder(spec.format);
  ASSERT_TRUE(encoder && decoder);
  // Seven spare bytes here, and three spare samples below, prove that the codecs return the amount
  // they wrote and not the size of the buffer.
  std::vector<std::uint8_t> coded(n / block.samples * block.bytes + 7);
  ASSERT_EQ(encoder->encode(in, coded), coded.size() - 7);
  coded.resize(coded.size() - 7);
  std::vector<std::int16_t> out(n + 3);
  ASSERT_EQ(decoder->decode(coded, out), n);
  out.resize(n);

  // Noise keeps this default; the cases below replace it for tones and for the burst, which is a
  // full-scale tone cut short.
  double floor_db = spec.noise_db;
  switch (signal) {
    case Signal::kTone300Low:
    case Signal::kTone1000Low:
    case Signal::kTone3400Low:
      floor_db = spec.tone_low_db;
      break;
    case Signal::kTone300Full:
    case Signal::kTone3400Full:
    case Signal::kBurst:
      floor_db = spec.tone_full_db;
      break;
    case Signal::kNoise:
      break;
    // Silence has no signal energy, so any error at all would make the ratio minus infinity. The
    // loudest output sample is bounded instead, and the test ends here.
    case Signal::kSilence: {
      const auto peak = std::max_element(out.begin(), out.end(),
                                         [](int a, int b) { return std::abs(a) < std::abs(b); });
      EXPECT_LE(std::abs(*peak), 64);
      return;
    }
  }
  const double snr = test::snr_db(in, out);
  RecordProperty("snr_db", std::to_string(snr));
  // For PCM the floor of 200 demands an exact copy. One error of 1 in 9000 full-scale samples
  // would still give only about 130 dB, and snr_db returns 200 just for zero noise.
  EXPECT_GE(snr, floor_db);
}

// Floors a little under what the codecs reach; GSM models speech, so white
// noise comes back with about as much error as signal.
const RoundTrip kRoundTrips[] = {
    {Format::kPcm16, 200, 200, 200}, {Format::kAlaw, 34, 36, 36},    {Format::kUlaw, 34, 34, 35},
    {Format::kOkiAdpcm, 13, 11, 13}, {Format::kMsAdpcm, 17, 13, 17}, {Format::kGsm610, 8, 8, 0},
};

std::string round_trip_name(const ::testing::TestParamInfo<std::tuple<RoundTrip, Signal>>& info) {
  // Indexed by the numeric value of Format, with blanks at 4 and 5. A new format in kRoundTrips
  // needs its name at its own number, and names must stay unique and free of punctuation for
  // GoogleTest.
  static const char* const names[] = {"Pcm16", "Alaw", "Ulaw", "Oki", "", "", "MsAdpcm", "Gsm"};
  return std::string(names[static_cast<int>(std::get<0>(info.param).format)]) +
         test::signal_name(std::get<1>(info.param));
}

// Six formats times eight signals make 48 tests.
INSTANTIATE_TEST_SUITE_P(
    AllCodecs, CodecRoundTrip,
    ::testing::Combine(::testing::ValuesIn(kRoundTrips),
                       ::testing::Values(Signal::kTone300Low, Signal::kTone1000Low,
                                         Signal::kTone3400Low, Signal::kTone300Full,
                                         Signal::kTone3400Full, Signal::kNoise, Signal::kSilence,
                                         Signal::kBurst)),
    round_trip_name);

}  // namespace
}  // namespace kelvane::codec
