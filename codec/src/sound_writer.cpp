#include "codec/sound_writer.h"

#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace kelvane::codec {
namespace {

// Writes all of `data` at `offset`, retrying interrupted and partial writes;
// returns the bytes that reached the file.
std::size_t write_fully(int fd, std::span<const std::uint8_t> data, off_t offset) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n =
        ::pwrite(fd, data.data() + done, data.size() - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace

WaveError SoundWriter::create(const std::string& path, int record_code, Container container,
                              Existing existing, std::unique_ptr<SoundWriter>* out) {
  WaveLayout layout;
  if (container == Container::kWave) {
    if (!wave_layout_for(record_code, &layout)) return WaveError::kBadFormat;
  } else if (!format_from_code(record_code, &layout.format)) {
    return WaveError::kBadFormat;
  }

  // Never replace a recording by accident: only an explicit request truncates.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  flags |= existing == Existing::kReplace ? O_TRUNC : O_EXCL;
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return errno == EEXIST ? WaveError::kExists : WaveError::kCannotOpen;

  auto writer = std::make_unique<SoundWriter>(Key(), fd, layout, container);
  const WaveError header = writer->write_header();
  if (header != WaveError::kOk) {
    writer->close();
    // A file we have just made holds nothing worth keeping.
    if (existing == Existing::kRefuse) ::unlink(path.c_str());
    return header;
  }
  *out = std::move(writer);
  return WaveError::kOk;
}

SoundWriter::SoundWriter(Key, int fd, WaveLayout layout, Container container)
    : fd_(fd),
      layout_(layout),
      container_(container),
      block_(block_size(layout.format)),
      header_size_(container == Container::kWave ? wave_header_size(layout) : 0) {}

SoundWriter::~SoundWriter() {
  if (fd_ >= 0) close();
}

std::uint64_t SoundWriter::sample_count() const {
  return std::uint64_t{data_bytes_} / block_.bytes * block_.samples;
}

WaveError SoundWriter::append(std::span<const std::uint8_t> data) {
  if (fd_ < 0) return WaveError::kClosed;
  const std::uint64_t limit = std::numeric_limits<std::uint32_t>::max() - header_size_;
  if (data_bytes_ + std::uint64_t{data.size()} > limit) return WaveError::kTooLarge;
  const std::size_t written =
      write_fully(fd_, data, static_cast<off_t>(header_size_ + data_bytes_));
  data_bytes_ += static_cast<std::uint32_t>(written);
  if (written == data.size()) return WaveError::kOk;
  // Keep the whole blocks only; the next append overwrites the rest.
  data_bytes_ -= static_cast<std::uint32_t>(data_bytes_ % block_.bytes);
  tail_dropped_ = true;
  return WaveError::kIo;
}

WaveError SoundWriter::write_header() {
  if (container_ == Container::kRaw) return WaveError::kOk;
  const std::uint32_t whole = data_bytes_ - static_cast<std::uint32_t>(data_bytes_ % block_.bytes);
  const std::vector<std::uint8_t> header = build_wave_header(layout_, whole);
  return write_fully(fd_, header, 0) == header.size() ? WaveError::kOk : WaveError::kIo;
}

WaveError SoundWriter::refresh_header() {
  if (fd_ < 0) return WaveError::kClosed;
  return write_header();
}

WaveError SoundWriter::close() {
  if (fd_ < 0) return WaveError::kClosed;
  WaveError result = write_header();
  // An odd trailing piece (a short write, or appends that were not whole
  // blocks) is not counted by the header; cut it off.
  if (tail_dropped_ || data_bytes_ % block_.bytes != 0) {
    data_bytes_ -= static_cast<std::uint32_t>(data_bytes_ % block_.bytes);
    if (::ftruncate(fd_, static_cast<off_t>(header_size_ + data_bytes_)) != 0) {
      result = WaveError::kIo;
    }
  }
  if (::close(fd_) != 0 && result == WaveError::kOk) result = WaveError::kIo;
  fd_ = -1;
  return result;
}

}  // namespace kelvane::codec
