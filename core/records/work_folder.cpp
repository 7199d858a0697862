/*
 * Creates a uniquely named folder beside the target and renames the finished file from there over
 * the target.
 */
#include "core/records/work_folder.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace kelvane::core::records {

namespace fs = std::filesystem;

WorkFolder::WorkFolder(const fs::path& target) : target_(target) {
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string name = ".";
  name += target.filename().native();
  name += ".part-XXXXXX";
  // For "out/a.csv" this is "out/.a.csv.part-XXXXXX"; mkdtemp replaces the X's in place.
  std::string pattern = (parent / name).native();
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

WorkFolder::~WorkFolder() {
  std::error_code ignored;
  // An empty path_ means mkdtemp failed, so there is nothing to remove.
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

fs::path WorkFolder::Part() const {
  return path_ / target_.filename();
}

bool WorkFolder::Place() const {
  std::error_code ec;
  fs::rename(Part(), target_, ec);
  return !ec;
}

}  // namespace kelvane::core::records
