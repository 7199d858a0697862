#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::core {

// A file system that may take recordings: the folder under which the
// proposal goes, and whether it is the system's own file system.
struct RecordDirCandidate {
  std::filesystem::path root;
  bool system = false;
};

// root + suffix for each candidate in order, the system file system's entry
// last and only when no other entry exists or `includeSystemDrive` is set.
std::vector<std::string> ProposeRecordDirs(const std::vector<RecordDirCandidate>& candidates,
                                           std::string_view suffix, bool includeSystemDrive);

// The proposals for this machine: one per local file system mounted
// read-write. Its root is the mount point when this user may write there,
// else the user's home directory when that lies on it; file systems with
// neither are left out. The system file system is the one holding "/".
std::vector<std::string> DefaultRecordDirs(std::string_view suffix, bool includeSystemDrive);

}  // namespace kelvane::core
