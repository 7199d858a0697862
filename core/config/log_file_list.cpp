/*
 * Lists log files in a folder tree and deletes single ones, never following a link to a file. Both
 * functions report trouble through their results: unreadable parts are missing from the list, and
 * a refused deletion gives false.
 */
#include "core/config/log_file_list.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

namespace kelvane::core {
namespace {

namespace fs = std::filesystem;

bool SameWithoutCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

void ListInto(const fs::path& folder, std::string_view extension, std::vector<fs::path>& out,
              int depth) {
  // Far deeper than any log folder; a guard, since links are never entered.
  if (depth > 64) return;
  std::error_code ec;
  // The entries are gathered first since a directory iterator has no fixed order; it is also
  // closed before the recursion opens the next folder.
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) {
              return a.path().filename() < b.path().filename();
            });
  for (const fs::directory_entry& entry : entries) {
    // symlink_status reports a link as a link, so it matches neither branch below.
    const fs::file_status status = entry.symlink_status(ec);
    if (ec) continue;
    if (fs::is_directory(status)) {
      ListInto(entry.path(), extension, out, depth + 1);
    } else if (fs::is_regular_file(status)) {
      if (extension == ".*" || SameWithoutCase(entry.path().extension().string(), extension))
        out.push_back(entry.path());
    }
  }
}

}  // namespace

std::vector<fs::path> ListLogFiles(const fs::path& folder, std::string_view extension) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return files;
  ListInto(folder, extension, files, 0);
  return files;
}

bool DeleteLogFile(const fs::path& folder, const fs::path& file) {
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return false;
  // The file's own name is not resolved: a link is judged as the link.
  const fs::path parent = fs::canonical(file.parent_path(), ec);
  if (ec || file.filename().empty()) return false;
  // Paths are compared part by part: "/home/logs2" is not inside "/home/logs", though its text
  // begins the same. A parent shorter than the root also fails.
  if (std::mismatch(root.begin(), root.end(), parent.begin(), parent.end()).first != root.end())
    return false;
  const fs::path target = parent / file.filename();
  if (!fs::is_regular_file(fs::symlink_status(target, ec)) || ec) return false;
  return fs::remove(target, ec) && !ec;
}

}  // namespace kelvane::core
