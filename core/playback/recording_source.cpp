/*
 * Opens a recording and hands out its samples as 16-bit values behind one interface. Open picks
 * the implementation: a file with the .vox extension is decoded here as raw OKI codes, and the
 * rest go to the codec's reader. The OKI source decodes a block at a time into a buffer that Read
 * empties, so its file offset runs ahead of the read position, and Seek and Resume must drop that
 * buffer.
 */
#include "core/playback/recording_source.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>
#include <vector>

#include "codec/byte_source.h"
#include "codec/oki_adpcm.h"
#include "codec/sound_reader.h"

namespace kelvane::core::playback {
namespace {

constexpr unsigned kOkiSampleRate = 8000;
// Bytes of OKI codes read and decoded at a time.
constexpr std::size_t kOkiReadBytes = 2048;

class WaveSource final : public RecordingSource {
 public:
  explicit WaveSource(std::unique_ptr<codec::SoundReader> reader) : reader_(std::move(reader)) {}
  unsigned SampleRate() const override { return reader_->info().sample_rate; }
  std::uint64_t SampleCount() const override { return reader_->sample_count(); }
  std::size_t Read(std::span<std::int16_t> out) override {
    std::size_t got = 0;
    // The result code is dropped: the caller learns of a failure only through a short count.
    reader_->read_samples(out, &got);
    return got;
  }
  void Seek(std::uint64_t sample) override { reader_->seek_sample(sample); }

  Mark MarkDecoding() const override {
    codec::SoundReader::DecodeMark m = reader_->mark();
    return Mark{m.sample, m.position, std::move(m.state)};
  }
  bool Resume(const Mark& mark) override {
    return reader_->restore({mark.sample, mark.position, mark.state}) == codec::WaveError::kOk;
  }

 private:
  std::unique_ptr<codec::SoundReader> reader_;
};

// Two 4-bit codes per byte, the earlier sample in the high nibble; the
// decoder's state starts afresh at every seek, as at the start of the file.
class OkiSource final : public RecordingSource {
 public:
  explicit OkiSource(std::unique_ptr<codec::ByteSource> bytes) : bytes_(std::move(bytes)) {}
  unsigned SampleRate() const override { return kOkiSampleRate; }
  std::uint64_t SampleCount() const override { return bytes_->size() * 2; }

  std::size_t Read(std::span<std::int16_t> out) override {
    std::size_t got = 0;
    while (got < out.size()) {
      if (next_ == decoded_.size() && !DecodeMore()) break;
      // Takes what both sides allow. With 5000 samples asked for and 4096 decoded from each full
      // 2048-byte block, the first pass copies 4096 and the second 904, leaving next_ at 904.
      const std::size_t n = std::min(out.size() - got, decoded_.size() - next_);
      std::copy_n(decoded_.begin() + static_cast<std::ptrdiff_t>(next_), n,
                  out.begin() + static_cast<std::ptrdiff_t>(got));
      next_ += n;
      got += n;
    }
    return got;
  }

  void Seek(std::uint64_t sample) override {
    sample = std::min(sample, SampleCount());
    // Sample 7 lies in byte 3: decoding starts there, and next_ = 1 then skips sample 6.
    byte_ = sample / 2;
    decoder_.reset();
    decoded_.clear();
    next_ = 0;
    // An odd sample is the low nibble of its byte: decode the byte, skip the high one.
    if (sample % 2 != 0 && DecodeMore()) next_ = 1;
  }

  // byte_ is past the whole decoded block, so the mark can lie beyond the read position: after 100
  // samples of a full first block it names sample 4096 and byte 2048.
  Mark MarkDecoding() const override { return Mark{byte_ * 2, byte_, decoder_.save_state()}; }
  bool Resume(const Mark& mark) override {
    // The position is checked first, so a mark beyond the end of the file leaves the decoder's
    // state untouched.
    if (mark.position > bytes_->size() || !decoder_.restore_state(mark.state)) return false;
    byte_ = mark.position;
    decoded_.clear();
    next_ = 0;
    return true;
  }

 private:
  bool DecodeMore() {
    codes_.resize(kOkiReadBytes);
    const std::size_t n = bytes_->read_at(byte_, codes_);
    byte_ += n;
    // Room for two samples per byte, then cut to the number the decoder returned. At the end of
    // the file n is 0, the buffer ends up empty and the false result stops Read.
    decoded_.resize(2 * n);
    decoded_.resize(decoder_.decode(std::span(codes_).first(n), decoded_));
    next_ = 0;
    return !decoded_.empty();
  }

  std::unique_ptr<codec::ByteSource> bytes_;
  codec::OkiDecoder decoder_;
  std::uint64_t byte_ = 0;
  std::vector<std::uint8_t> codes_;
  std::vector<std::int16_t> decoded_;
  // Index in decoded_ of the next sample to hand out; equal to its size when the block is used up.
  std::size_t next_ = 0;
};

bool IsOkiFile(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".vox";
}

}  // namespace

OpenResult RecordingSource::Open(const std::filesystem::path& file,
                                 std::unique_ptr<RecordingSource>* out) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    // Something that exists but is no regular file, such as a folder, is kUnsupported. The
    // error_code overloads report failures without throwing.
    return std::filesystem::exists(file, ec) ? OpenResult::kUnsupported : OpenResult::kMissing;
  }
  if (IsOkiFile(file)) {
    std::unique_ptr<codec::ByteSource> bytes;
    if (codec::open_file_source(file.string(), &bytes) != codec::WaveError::kOk) {
      return OpenResult::kMissing;
    }
    *out = std::make_unique<OkiSource>(std::move(bytes));
    return OpenResult::kOk;
  }
  std::unique_ptr<codec::SoundReader> reader;
  const codec::WaveError e = codec::SoundReader::open_file(file.string(), &reader);
  if (e == codec::WaveError::kCannotOpen) return OpenResult::kMissing;
  if (e != codec::WaveError::kOk) return OpenResult::kUnsupported;
  // A coding the reader recognises but cannot decode says so on any read.
  std::size_t got = 0;
  if (reader->info().sample_rate == 0 || reader->read_samples({}, &got) != codec::WaveError::kOk) {
    return OpenResult::kUnsupported;
  }
  *out = std::make_unique<WaveSource>(std::move(reader));
  return OpenResult::kOk;
}

}  // namespace kelvane::core::playback
