#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "web/web_request.h"

namespace kelvane::web {

// A file sent as it is stored, read from an open descriptor while it is
// sent: a file renamed or deleted meanwhile is still sent whole.
class FileBodySource final : public WebBodySource {
 public:
  // Null when `file` cannot be opened or is not a regular file.
  static std::shared_ptr<FileBodySource> Open(const std::filesystem::path& file);

  struct Key {
    explicit Key() = default;
  };
  // Only Open makes the key.
  FileBodySource(Key, int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~FileBodySource() override;
  FileBodySource(const FileBodySource&) = delete;
  FileBodySource& operator=(const FileBodySource&) = delete;

  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, std::span<char> out) override;

 private:
  int fd_;
  std::uint64_t size_;
};

}  // namespace kelvane::web
