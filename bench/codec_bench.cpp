// Single-thread throughput of each codec, in samples per second, over ten
// seconds of mixed speech-band audio (tones and noise).
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "codec/codec.h"

namespace {

using kelvane::codec::Format;

constexpr std::size_t kSamples = 8000 * 10;

std::vector<std::int16_t> audio() {
  std::vector<std::int16_t> out(kSamples);
  std::uint32_t x = 1;
  for (std::size_t i = 0; i < out.size(); ++i) {
    x = x * 1664525u + 1013904223u;
    const double tone = 6000 * std::sin(2 * M_PI * 440 * i / 8000.0) +
                        3000 * std::sin(2 * M_PI * 2100 * i / 8000.0);
    out[i] = static_cast<std::int16_t>(tone + static_cast<std::int32_t>(x >> 20) - 2048);
  }
  return out;
}

std::vector<std::uint8_t> coded_size_buffer(Format format) {
  const auto block = kelvane::codec::block_size(format);
  return std::vector<std::uint8_t>(kSamples / block.samples * block.bytes);
}

void BM_Encode(benchmark::State& state) {
  const auto format = static_cast<Format>(state.range(0));
  const std::vector<std::int16_t> in = audio();
  std::vector<std::uint8_t> out = coded_size_buffer(format);
  auto encoder = kelvane::codec::make_encoder(format);
  for (auto _ : state) {
    encoder->reset();
    benchmark::DoNotOptimize(encoder->encode(in, out));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSamples));
}

void BM_Decode(benchmark::State& state) {
  const auto format = static_cast<Format>(state.range(0));
  std::vector<std::uint8_t> coded = coded_size_buffer(format);
  kelvane::codec::make_encoder(format)->encode(audio(), coded);
  std::vector<std::int16_t> out(kSamples);
  auto decoder = kelvane::codec::make_decoder(format);
  for (auto _ : state) {
    decoder->reset();
    benchmark::DoNotOptimize(decoder->decode(coded, out));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSamples));
}

// Arguments are the record format codes: PCM16, A-law, µ-law, OKI, MS ADPCM, GSM.
BENCHMARK(BM_Encode)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(6)->Arg(7)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(6)->Arg(7)->Unit(benchmark::kMicrosecond);

}  // namespace
