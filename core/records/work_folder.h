#pragma once

#include <filesystem>

namespace kelvane::core::records {

// A new hidden folder beside a target file that holds what is written for
// it until it is complete; removed with whatever is left in it. An export
// is built at Part() and moved onto the target by Place(), so that a failed
// or cancelled one leaves the target as it was.
class WorkFolder {
 public:
  explicit WorkFolder(const std::filesystem::path& target);
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  // False when the folder could not be made (nothing can be written then).
  bool ok() const { return !path_.empty(); }
  // Where the target is written: a file of the target's name in the folder.
  std::filesystem::path Part() const;
  // Renames Part() onto the target, replacing it; false when that failed.
  bool Place() const;

 private:
  std::filesystem::path target_;
  std::filesystem::path path_;
};

}  // namespace kelvane::core::records
