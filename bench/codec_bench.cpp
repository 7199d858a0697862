// Single-thread throughput of each codec, in samples per second, over ten
// seconds of mixed speech-band audio (tones and noise).
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "codec/codec.h"

namespace {

using kelvane::codec::Format;

// Times the project's own codecs in memory and the sox program on files, with the same formats and
// the same generated signal. The in-memory benchmarks prepare their buffers before the timed loop
// and reset the codec on each pass. The sox ones get their input from SoxFiles, a temporary folder
// that lasts for one run of the benchmark function, and time whole shell commands. All of them
// count samples as items, so the rates compare although the audio lengths differ.
constexpr std::size_t kSamples = 8000 * 10;

std::vector<std::int16_t> audio() {
  std::vector<std::int16_t> out(kSamples);
  std::uint32_t x = 1;
  for (std::size_t i = 0; i < out.size(); ++i) {
    x = x * 1664525u + 1013904223u;
    const double tone = 6000 * std::sin(2 * M_PI * 440 * i / 8000.0) +
                        3000 * std::sin(2 * M_PI * 2100 * i / 8000.0);
    // The top 12 bits of x give noise from -2048 to 2047, and the tones add at most 9000 either
    // way, so the sum fits 16 bits without clipping. For i = 0 the shift gives 968 and the tones
    // 0, so the first sample is -1080. The fixed seed makes every call return the same signal.
    out[i] = static_cast<std::int16_t>(tone + static_cast<std::int32_t>(x >> 20) - 2048);
  }
  return out;
}

std::vector<std::uint8_t> coded_size_buffer(Format format) {
  const auto block = kelvane::codec::block_size(format);
  // Divides first to count whole blocks: with blocks of 505 samples, 80,000 samples would make
  // 158, and the last 210 would get no room.
  return std::vector<std::uint8_t>(kSamples / block.samples * block.bytes);
}

void BM_Encode(benchmark::State& state) {
  const auto format = static_cast<Format>(state.range(0));
  const std::vector<std::int16_t> in = audio();
  std::vector<std::uint8_t> out = coded_size_buffer(format);
  auto encoder = kelvane::codec::make_encoder(format);
  for (auto _ : state) {
    // Without the reset, a codec that adapts to its input would start each pass from where the
    // last one ended.
    encoder->reset();
    benchmark::DoNotOptimize(encoder->encode(in, out));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSamples));
}

void BM_Decode(benchmark::State& state) {
  const auto format = static_cast<Format>(state.range(0));
  std::vector<std::uint8_t> coded = coded_size_buffer(format);
  // Coded once before the loop, so that only decoding is timed.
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

// The same audio converted by sox, for a ratio against our own codecs. Each
// run starts a process, so the audio is a minute long to keep the start-up
// cost small beside the conversion.
constexpr std::size_t kSoxSamples = 8000 * 60;

std::string sox_encoding(Format format) {
  switch (format) {
    case Format::kPcm16:
      return "-t wav -e signed-integer -b 16";
    case Format::kAlaw:
      return "-t wav -e a-law";
    case Format::kUlaw:
      return "-t wav -e u-law";
    case Format::kOkiAdpcm:
      return "-t vox";
    case Format::kMsAdpcm:
      return "-t wav -e ms-adpcm";
    case Format::kGsm610:
      return "-t wav -e gsm-full-rate";
  }
  return "";
}

class SoxFiles {
 public:
  SoxFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "codec-bench-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    std::vector<std::int16_t> samples;
    // Six copies of the ten-second signal make exactly 480,000 samples.
    while (samples.size() < kSoxSamples) {
      const auto part = audio();
      samples.insert(samples.end(), part.begin(), part.end());
    }
    // The temporary stream closes at the end of this statement, so the file is complete before sox
    // opens it.
    std::ofstream(raw(), std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(kSoxSamples * sizeof(std::int16_t)));
  }
  ~SoxFiles() { std::filesystem::remove_all(dir_); }
  std::string raw() const { return (dir_ / "in.raw").string(); }
  std::string coded(Format format) const {
    return (dir_ / ("coded" + std::to_string(static_cast<int>(format)))).string();
  }
  std::string out() const { return (dir_ / "out.raw").string(); }

 private:
  std::filesystem::path dir_;
};

// sox applies format options to the file name that follows them, hence the trailing space;
// BM_SoxDecode also uses this text to describe its output.
const std::string kRawIn = "-t raw -r 8000 -c 1 -e signed-integer -b 16 ";

void BM_SoxEncode(benchmark::State& state) {
  const auto format = static_cast<Format>(state.range(0));
  const SoxFiles files;
  const std::string command = "sox -q " + kRawIn + files.raw() + " -r 8000 -c 1 " +
                              sox_encoding(format) + " " + files.coded(format);
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("sox failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSoxSamples));
}

void BM_SoxDecode(benchmark::State& state) {
  const auto format = static_cast<Format>(state.range(0));
  const SoxFiles files;
  const std::string encoding = sox_encoding(format);
  const std::string make =
      "sox -q " + kRawIn + files.raw() + " -r 8000 -c 1 " + encoding + " " + files.coded(format);
  if (std::system(make.c_str()) != 0) state.SkipWithError("sox failed");
  // The coded files have no extension. sox recognises the WAV ones by their header, but vox data
  // has none, so its type and rate must be given.
  const std::string command = std::string("sox -q ") +
                              (format == Format::kOkiAdpcm ? "-t vox -r 8000 " : "") +
                              files.coded(format) + " " + kRawIn + files.out();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("sox failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSoxSamples));
}

// Arguments are the record format codes: PCM16, A-law, µ-law, OKI, MS ADPCM, GSM.
BENCHMARK(BM_Encode)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(6)->Arg(7)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(6)->Arg(7)->Unit(benchmark::kMicrosecond);
// sox runs in a child process whose CPU time does not count as the benchmark's own, so the rate is
// taken from the wall clock.
BENCHMARK(BM_SoxEncode)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(6)
    ->Arg(7)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoxDecode)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(6)
    ->Arg(7)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
