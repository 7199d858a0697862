#include "recorder.h"

#include <algorithm>
#include <array>
#include <limits>

#include "g711.h"
#include "wave_header.h"

namespace kelvane::dalvero {

namespace {
// 20 ms reads keep what a stop can cut short small.
constexpr std::size_t kFramesPerRead = 160;
}  // namespace

Recorder::~Recorder() {
  stop();
}

bool Recorder::start(platform::AudioBackend& backend, const std::filesystem::path& path) {
  const platform::AudioFormat format{8000, 1, 16};
  if (backend.open_in(format, &in_) != platform::AudioError::kOk || !in_) return false;
  file_.reset(std::fopen(path.c_str(), "wb"));
  const std::array<std::byte, kAlawHeaderSize> reserved{};
  if (!file_ || std::fwrite(reserved.data(), 1, reserved.size(), file_.get()) != reserved.size()) {
    file_.reset();
    in_->stop();
    in_.reset();
    return false;
  }
  bytes_ = 0;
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
      codes[i] = alaw_encode(static_cast<std::int16_t>(lo | (hi << 8)));
    }
    bytes_ += std::fwrite(codes.data(), 1, codes.size(), file_.get());
  }
}

void Recorder::stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  thread_.join();
  in_->stop();
  in_.reset();
  const auto n = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(bytes_, std::numeric_limits<std::uint32_t>::max() - 50));
  const auto header = alaw_wave_header(n);
  std::fseek(file_.get(), 0, SEEK_SET);
  std::fwrite(header.data(), 1, header.size(), file_.get());
  file_.reset();
}

}  // namespace kelvane::dalvero
