#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::platform {

// A "drive" is a mounted file system.
struct DiskSpace {
  std::uint64_t total_bytes = 0;
  std::uint64_t free_bytes = 0;  // what an unprivileged user may still write
};

// Space of the file system holding `folder` (or its nearest existing parent,
// so a recording folder not yet created is measured too). Empty when the
// space cannot be measured: unknown, never 0.
std::optional<DiskSpace> disk_space(const std::filesystem::path& folder);

// True when both paths lie on one file system (same device of their nearest
// existing parents); false when they do not or when either cannot be checked.
bool same_drive(const std::filesystem::path& a, const std::filesystem::path& b);

enum class DriveType { Fixed, Removable, CdRom, Remote };

struct Drive {
  std::filesystem::path mount_point;
  std::string source;  // device or remote share
  std::string fs_type;
  DriveType type = DriveType::Fixed;
  bool writable = false;  // mounted read-write
};

// The mounted file systems that hold files: block devices, remote shares and
// the root file system. Kernel and memory file systems (proc, sysfs, tmpfs,
// cgroup, ...) are left out; a file system mounted more than once is listed
// once, at its first mount point.
std::vector<Drive> mounted_drives();

}  // namespace kelvane::platform
