/*
 * Gives random access to bytes in a file or in memory through one interface. The factories at the
 * end fix the size when they build a source. Each read names its own offset, so reads share no
 * position, and a short count means that the bytes ended or a file read failed.
 */
#include "codec/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane::codec {
namespace {

class FileSource final : public ByteSource {
 public:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  // The destructor closes the descriptor, so a copy would close it a second time.
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t size() const override { return size_; }
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n =
          ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      // An interrupted call moved no bytes, so the same range is asked for again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

class SpanSource final : public ByteSource {
 public:
  explicit SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    // Must come before the subtraction, which is unsigned and would wrap past the end. With 10
    // bytes, offset 8 and room for 4, the read gives 2.
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::uint64_t>(out.size(), bytes_.size() - offset);
    std::memcpy(out.data(), bytes_.data() + offset, n);
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace

WaveError open_file_source(const std::string& path, std::unique_ptr<ByteSource>* out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return WaveError::kCannotOpen;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return WaveError::kIo;
  }
  *out = std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(st.st_size));
  return WaveError::kOk;
}

std::unique_ptr<ByteSource> make_span_source(std::span<const std::uint8_t> bytes) {
  return std::make_unique<SpanSource>(bytes);
}

}  // namespace kelvane::codec
