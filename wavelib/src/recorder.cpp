#include "recorder.h"

#include <array>
#include <cstdint>

#include "codec/g711.h"
#include "codec/sound_writer.h"

namespace kelvane::dalvero {

namespace {
// 20 ms reads keep what a stop can cut short small.
constexpr std::size_t kFramesPerRead = 160;
constexpr int kRecordCodeAlaw = 1;
}  // namespace

Recorder::Recorder() = default;

Recorder::~Recorder() {
  stop();
}

bool Recorder::start(platform::AudioBackend& backend, const std::filesystem::path& path) {
  const platform::AudioFormat format{8000, 1, 16};
  if (backend.open_in(format, &in_) != platform::AudioError::kOk || !in_) return false;
  if (codec::SoundWriter::create(path.string(), kRecordCodeAlaw, codec::Container::kWave,
                                 codec::Existing::kReplace, &writer_) != codec::WaveError::kOk) {
    writer_.reset();
    in_->stop();
    in_.reset();
    return false;
  }
  stop_ = false;
  thread_ = std::thread([this] { run(); });
  return true;
}

void Recorder::run() {
  std::array<std::byte, kFramesPerRead * 2> pcm;
  std::array<std::uint8_t, kFramesPerRead> codes;
  while (!stop_) {
    if (in_->read(pcm) != platform::AudioError::kOk) break;
    for (std::size_t i = 0; i < kFramesPerRead; ++i) {
      const auto lo = std::to_integer<std::uint16_t>(pcm[2 * i]);
      const auto hi = std::to_integer<std::uint16_t>(pcm[2 * i + 1]);
      codes[i] = codec::alaw_encode(static_cast<std::int16_t>(lo | (hi << 8)));
    }
    // A failed write is dropped and the file stays consistent. The header
    // follows every write, after the data it counts, so a crash loses at
    // most the last read.
    writer_->append(codes);
    writer_->refresh_header();
  }
}

void Recorder::stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  thread_.join();
  in_->stop();
  in_.reset();
  writer_->close();
  writer_.reset();
}

}  // namespace kelvane::dalvero
