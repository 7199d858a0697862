/*
 * Turns the mounted drives into folder proposals for recordings. DefaultRecordDirs drops drives
 * that are not fixed or not writable and picks a root on each of the rest; ProposeRecordDirs then
 * only joins and orders paths, without touching the disk.
 */
#include "core/config/default_record_dirs.h"

#include <algorithm>
#include <cstdlib>

#include <unistd.h>

#include "platform/disks.h"

namespace kelvane::core {

std::vector<std::string> ProposeRecordDirs(const std::vector<RecordDirCandidate>& candidates,
                                           std::string_view suffix, bool includeSystemDrive) {
  std::string relative(suffix);
  std::replace(relative.begin(), relative.end(), '\\', '/');
  // A suffix with a leading slash is an absolute path, and joining it would discard the root:
  // "/mnt/a" / "/Rec" is "/Rec". So "\Rec" becomes "/Rec", then "Rec".
  while (!relative.empty() && relative.front() == '/')
    relative.erase(relative.begin());
  std::vector<std::string> list;
  std::string system_entry;
  for (const RecordDirCandidate& c : candidates) {
    const std::string entry = (c.root / relative).string();
    if (c.system) {
      system_entry = entry;
    } else {
      list.push_back(entry);
    }
  }
  if (!system_entry.empty() && (list.empty() || includeSystemDrive)) list.push_back(system_entry);
  return list;
}

std::vector<std::string> DefaultRecordDirs(std::string_view suffix, bool includeSystemDrive) {
  const char* home_env = std::getenv("HOME");
  const std::filesystem::path home = home_env ? home_env : "";
  std::vector<RecordDirCandidate> candidates;
  for (const platform::Drive& drive : platform::mounted_drives()) {
    if (drive.type != platform::DriveType::Fixed || !drive.writable) continue;
    RecordDirCandidate c;
    c.system = platform::same_drive(drive.mount_point, "/");
    // A drive mounted read-write can still have a top folder closed to this user.
    if (::access(drive.mount_point.c_str(), W_OK) == 0) {
      c.root = drive.mount_point;
    } else if (!home.empty() && platform::same_drive(home, drive.mount_point)) {
      c.root = home;
    } else {
      continue;
    }
    candidates.push_back(std::move(c));
  }
  return ProposeRecordDirs(candidates, suffix, includeSystemDrive);
}

}  // namespace kelvane::core
