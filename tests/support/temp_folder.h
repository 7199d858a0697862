#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kelvane::test_support {

// A fresh folder under the system's temporary folder for one test, removed
// with everything in it at the end. `prefix` names it, so a folder left by a
// crashed test shows whose it was.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "kelvane");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return path_ / relative;
  }

  // Writes `text` to a file under the folder, making its parent folders.
  void Write(const std::filesystem::path& relative, std::string_view text) const;
  // The whole content of a file under the folder; empty when it cannot be read.
  std::string Read(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path path_;
};

}  // namespace kelvane::test_support
