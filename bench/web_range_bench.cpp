// Ranges late in an hour-long recording of each codec whose decoder carries
// its state (GSM 06.10 in a wave, OKI .vox), as the web's player asks for
// them when a browser seeks: a range from a source with no marks decodes the
// recording from its start; once an earlier range has left marks on its way,
// a range decodes from the nearest mark before it. Prints the time and the
// samples decoded for each.
//
//   web_range_bench [minutes=60]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "codec/codec.h"
#include "codec/format.h"
#include "codec/sound_writer.h"
#include "web/decode_marks.h"
#include "web/decoded_wave_source.h"

namespace {

namespace fs = std::filesystem;
namespace codec = kelvane::codec;
namespace web = kelvane::web;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kRate = 8000;
constexpr std::size_t kRangeBytes = 64 * 1024;

// A tone of `samples` samples, coded and written a minute at a time.
bool WriteRecording(const fs::path& file, codec::Format format, std::size_t samples) {
  std::unique_ptr<codec::SoundWriter> writer;
  const auto container =
      format == codec::Format::kOkiAdpcm ? codec::Container::kRaw : codec::Container::kWave;
  if (codec::SoundWriter::create(file.string(), static_cast<int>(format), container,
                                 codec::Existing::kReplace, &writer) != codec::WaveError::kOk) {
    return false;
  }
  auto encoder = codec::make_encoder(format);
  std::vector<std::int16_t> minute(kRate * 60);
  std::vector<std::uint8_t> coded(minute.size() * 2);
  for (std::size_t done = 0; done < samples; done += minute.size()) {
    for (std::size_t i = 0; i < minute.size(); ++i)
      minute[i] = static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(done + i) * 0.05));
    const std::size_t bytes = encoder->encode(minute, coded);
    if (writer->append(std::span(coded).first(bytes)) != codec::WaveError::kOk) return false;
  }
  return writer->close() == codec::WaveError::kOk;
}

// One range of `length` bytes at `offset` from a new source: milliseconds and
// samples decoded.
void TimeRange(const char* what, const fs::path& file, std::shared_ptr<web::DecodeMarks> marks,
               std::uint64_t offset) {
  const auto start = Clock::now();
  const auto source = web::DecodedWaveSource::Open(file, std::move(marks));
  if (!source) {
    std::printf("%s: the recording does not open\n", what);
    return;
  }
  std::vector<char> bytes(kRangeBytes);
  source->ReadAt(offset, bytes);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("  %-58s %9.1f ms  %10llu samples decoded\n", what, ms,
              static_cast<unsigned long long>(source->DecodedSamples()));
}

}  // namespace

int main(int argc, char** argv) {
  const int minutes = argc > 1 ? std::atoi(argv[1]) : 60;
  const std::size_t samples = kRate * 60 * static_cast<std::size_t>(minutes);
  const fs::path folder =
      fs::temp_directory_path() / ("kelvane-range-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const struct {
    const char* name;
    codec::Format format;
    const char* file;
  } codecs[] = {{"GSM 06.10", codec::Format::kGsm610, "call.wav"},
                {"OKI ADPCM", codec::Format::kOkiAdpcm, "call.vox"}};
  for (const auto& c : codecs) {
    const fs::path file = folder / c.file;
    if (!WriteRecording(file, c.format, samples)) {
      std::printf("%s: the recording could not be written\n", c.name);
      continue;
    }
    std::printf("%s, %d min (%zu samples):\n", c.name, minutes, samples);
    const auto at = [](double fraction, std::size_t total) {
      return web::DecodedWaveSource::kHeaderBytes +
             2 * static_cast<std::uint64_t>(fraction * static_cast<double>(total));
    };
    web::DecodeMarkCache cache;
    TimeRange("range at 90%, no marks (as before)", file, nullptr, at(0.9, samples));
    TimeRange("range at 90%, first request (leaves marks)", file, cache.For(file),
              at(0.9, samples));
    TimeRange("range back at 50%, from a mark", file, cache.For(file), at(0.5, samples));
    TimeRange("range back at 50%, no marks (as before)", file, nullptr, at(0.5, samples));
    TimeRange("range back at 10%, from a mark", file, cache.For(file), at(0.1, samples));
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  return 0;
}
