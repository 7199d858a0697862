#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace kelvane::core {

// The files under `folder` and all its subfolders whose extension equals
// `extension` without case (".txt"), or every file for ".*". Each folder's
// files come by name, a subfolder's files where the subfolder stands.
// Symbolic links are not followed: a link to a folder is not entered and a
// link to a file is not listed. A folder that does not exist gives nothing.
std::vector<std::filesystem::path> ListLogFiles(const std::filesystem::path& folder,
                                                std::string_view extension);

// Deletes `file` when it is a regular file (not a link) inside `folder` or
// its subfolders, after resolving links in the folders' paths; true when it
// was deleted. Anything else is left alone.
bool DeleteLogFile(const std::filesystem::path& folder, const std::filesystem::path& file);

}  // namespace kelvane::core
