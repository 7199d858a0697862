/*
 * The file is opened once, its size is fixed then, and reads go by offset through the descriptor
 * until the source closes it.
 */
#include "web/file_body_source.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane::web {

std::shared_ptr<FileBodySource> FileBodySource::Open(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  // Asked of the descriptor, not the path, so type and size belong to the file opened; a directory
  // also opens read-only.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_shared<FileBodySource>(Key{}, fd, static_cast<std::uint64_t>(info.st_size));
}

FileBodySource::~FileBodySource() {
  ::close(fd_);
}

std::size_t FileBodySource::ReadAt(std::uint64_t offset, std::span<char> out) {
  std::size_t done = 0;
  while (done < out.size() && offset + done < size_) {
    const ssize_t n =
        ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A file cut short since opening ends the read early, with the smaller count returned.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace kelvane::web
