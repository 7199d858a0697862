#include "web/decoded_wave_source.h"

#include <algorithm>
#include <cstring>

#include "codec/sound_reader.h"
#include "core/playback/recording_source.h"
#include "web/decode_marks.h"

namespace kelvane::web {
namespace {

// The largest sample count whose wave still fits the 32-bit sizes of its
// header.
constexpr std::uint64_t kMaxSamples = (0xFFFFFFFFull - 36) / 2;
// Samples decoded at a time on the way to a range's start.
constexpr std::uint64_t kSkipSamples = 8192;

void Put16(char* at, std::uint32_t value) {
  at[0] = static_cast<char>(value & 0xff);
  at[1] = static_cast<char>((value >> 8) & 0xff);
}

void Put32(char* at, std::uint32_t value) {
  Put16(at, value & 0xffff);
  Put16(at + 2, value >> 16);
}

}  // namespace

bool DecodedWaveSource::IsPcmWave(const std::filesystem::path& file) {
  std::unique_ptr<codec::SoundReader> reader;
  if (codec::SoundReader::open_file(file.string(), &reader) != codec::WaveError::kOk) return false;
  return reader->info().container == codec::SoundContainer::kWave &&
         reader->info().coding == codec::SampleCoding::kPcm16Le;
}

std::shared_ptr<DecodedWaveSource> DecodedWaveSource::Open(const std::filesystem::path& file,
                                                           std::shared_ptr<DecodeMarks> marks) {
  std::unique_ptr<core::playback::RecordingSource> source;
  if (core::playback::RecordingSource::Open(file, &source) != core::playback::OpenResult::kOk ||
      source == nullptr) {
    return nullptr;
  }
  return std::make_shared<DecodedWaveSource>(Key{}, std::move(source), std::move(marks));
}

DecodedWaveSource::DecodedWaveSource(Key, std::unique_ptr<core::playback::RecordingSource> source,
                                     std::shared_ptr<DecodeMarks> marks)
    : source_(std::move(source)),
      marks_(std::move(marks)),
      samples_(std::min(source_->SampleCount(), kMaxSamples)) {
  const auto data_bytes = static_cast<std::uint32_t>(2 * samples_);
  const std::uint32_t rate = source_->SampleRate();
  char* h = header_.data();
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, 1);  // mono
  Put32(h + 24, rate);
  Put32(h + 28, rate * 2);
  Put16(h + 32, 2);
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data_bytes);
}

DecodedWaveSource::~DecodedWaveSource() = default;

std::size_t DecodedWaveSource::ReadAt(std::uint64_t offset, std::span<char> out) {
  const std::uint64_t size = Size();
  if (offset >= size) return 0;
  if (out.size() > size - offset) out = out.first(static_cast<std::size_t>(size - offset));
  std::size_t done = 0;
  if (offset < kHeaderBytes) {
    done = std::min(out.size(), static_cast<std::size_t>(kHeaderBytes - offset));
    std::memcpy(out.data(), header_.data() + offset, done);
  }
  if (done == out.size()) return done;
  // The data bytes from `at` on: whole samples around them, little-endian.
  const std::uint64_t at = offset + done - kHeaderBytes;
  const std::uint64_t first_sample = at / 2;
  const std::size_t skip = static_cast<std::size_t>(at % 2);
  const std::size_t want = out.size() - done;
  buffer_.resize((want + skip + 1) / 2);
  Decode(first_sample, buffer_);
  for (std::size_t i = 0; i < want; ++i) {
    const std::size_t byte = i + skip;
    const auto sample = static_cast<std::uint16_t>(buffer_[byte / 2]);
    out[done + i] = static_cast<char>(byte % 2 == 0 ? sample & 0xff : sample >> 8);
  }
  return out.size();
}

void DecodedWaveSource::Decode(std::uint64_t first, std::span<std::int16_t> out) {
  // A range that starts inside a sample asks again for the last one sent:
  // it is kept, since a step back would decode from the start again.
  if (!out.empty() && next_sample_ > 0 && first == next_sample_ - 1) {
    out[0] = last_sample_;
    out = out.subspan(1);
    first = next_sample_;
  }
  if (out.empty()) return;
  // The decoders of OKI and GSM carry their state from sample to sample, so
  // a seek would give other samples than a play from the start: the source
  // reads on from where it stands, from the start for a range before it,
  // or from a mark of the file's between the two and the range.
  const std::uint64_t from = first < next_sample_ ? 0 : next_sample_;
  bool resumed = false;
  if (marks_) {
    const auto mark = marks_->Before(first);
    if (mark && mark->sample > from && mark->sample <= samples_ && source_->Resume(*mark)) {
      next_sample_ = mark->sample;
      next_mark_ = mark->sample + kMarkEvery;
      resumed = true;
    }
  }
  if (!resumed && first < next_sample_) {
    source_->Seek(0);
    next_sample_ = 0;
    next_mark_ = kMarkEvery;
  }
  while (next_sample_ < first) {
    skip_.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(first - next_sample_, kSkipSamples)));
    const std::size_t n = ReadOn(skip_);
    if (n == 0) break;
  }
  std::size_t got = 0;
  while (got < out.size()) {
    const std::size_t n = ReadOn(out.subspan(got));
    if (n == 0) break;
    got += n;
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), std::int16_t{0});
  // Past the decoded end the samples are silence; the source stays there.
  next_sample_ = first + out.size();
  last_sample_ = out.back();
  if (got < out.size()) source_->Seek(source_->SampleCount());
}

std::size_t DecodedWaveSource::ReadOn(std::span<std::int16_t> out) {
  const std::size_t n = source_->Read(out);
  next_sample_ += n;
  decoded_ += n;
  // A mark is where the source's decoding stands, at the end of what it has
  // decoded: at or after the samples read so far.
  if (marks_ && n > 0 && next_sample_ >= next_mark_) {
    auto mark = source_->MarkDecoding();
    next_mark_ = mark.sample + kMarkEvery;
    marks_->Add(std::move(mark));
  }
  return n;
}

}  // namespace kelvane::web
