/*
 * Reports the space of a folder's file system, whether two paths share one, and which drives are
 * mounted. The path queries climb to the nearest existing ancestor first, so they also work for
 * folders not created yet. The drive list comes from one pass over the kernel's mount table, where
 * each line is parsed, given a drive type or dropped, and then merged with earlier lines of the
 * same device.
 */
#include "platform/disks.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string_view>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace kelvane::platform {
namespace {

struct Existing {
  std::filesystem::path path;
  struct stat st;
};

// The nearest existing folder at or above `path`.
std::optional<Existing> nearest_existing(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return std::nullopt;
  // Removes ".." first, because parent_path() would not climb past it: the parent of /x/y/.. is
  // /x/y.
  p = p.lexically_normal();
  for (;;) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) return Existing{p, st};
    // Climbing helps only when a name is missing or a file stands where a folder should be; other
    // errors, such as denied access, end the search.
    if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
    // The root is its own parent, so without this stop the loop would never end.
    if (!p.has_relative_path()) return std::nullopt;
    p = p.parent_path();
  }
}

// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
std::string unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Needs three characters after the backslash. \040 gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
    if (s[i] == '\\' && i + 3 < s.size()) {
      const std::string_view oct = s.substr(i + 1, 3);
      if (std::all_of(oct.begin(), oct.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>((oct[0] - '0') * 64 + (oct[1] - '0') * 8 + (oct[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

bool has_option(std::string_view options, std::string_view option) {
  while (!options.empty()) {
    const auto comma = options.find(',');
    // Compares whole options, so "errors=remount-ro" is not mistaken for "ro".
    if (options.substr(0, comma) == option) return true;
    if (comma == std::string_view::npos) break;
    options.remove_prefix(comma + 1);
  }
  return false;
}

bool is_remote_type(std::string_view type) {
  static constexpr std::array<std::string_view, 14> kRemote = {
      "nfs",  "nfs4",      "cifs", "smb3",           "smbfs",      "ncpfs",       "afs",
      "ceph", "glusterfs", "9p",   "fuse.glusterfs", "fuse.sshfs", "fuse.davfs2", "davfs"};
  return std::find(kRemote.begin(), kRemote.end(), type) != kRemote.end();
}

// A whole disk or a partition of one that the kernel marks removable.
bool is_removable(const std::string& dev) {
  const std::filesystem::path base = "/sys/dev/block/" + dev;
  // A partition has no such file of its own. The device path is a symbolic link, and ".." behind
  // it leads to the folder of the whole disk.
  for (const auto& p : {base / "removable", base / ".." / "removable"}) {
    std::ifstream in(p);
    int flag = 0;
    if (in >> flag) return flag != 0;
  }
  return false;
}

}  // namespace

std::optional<DiskSpace> disk_space(const std::filesystem::path& folder) {
  const auto existing = nearest_existing(folder);
  if (!existing) return std::nullopt;
  struct statvfs vfs {};
  // Pseudo file systems report zero blocks, which says nothing about space.
  if (::statvfs(existing->path.c_str(), &vfs) != 0 || vfs.f_blocks == 0) return std::nullopt;
  const std::uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  // f_bavail leaves out the blocks reserved for root, so the free figure is what an ordinary user
  // can fill.
  return DiskSpace{static_cast<std::uint64_t>(vfs.f_blocks) * unit,
                   static_cast<std::uint64_t>(vfs.f_bavail) * unit};
}

bool same_drive(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto ea = nearest_existing(a);
  const auto eb = nearest_existing(b);
  // Compares file systems, not hardware: two partitions of one disk differ. A path that cannot be
  // examined gives false.
  return ea && eb && ea->st.st_dev == eb->st.st_dev;
}

std::vector<Drive> mounted_drives() {
  std::vector<Drive> drives;
  struct Seen {
    std::string dev;  // major:minor
    bool whole;       // mounted at the file system's own root, not a bind mount of a part
  };
  std::vector<Seen> seen;  // one per entry of `drives`
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::istringstream fields(line);
    std::string id, parent, dev, root, mount_point, options, field;
    if (!(fields >> id >> parent >> dev >> root >> mount_point >> options)) continue;
    // The number of optional fields varies, so they are skipped up to the lone dash. Without a
    // dash the next extraction fails and the line is dropped.
    while (fields >> field && field != "-") {
    }
    std::string type, source, super_options;
    if (!(fields >> type >> source >> super_options)) continue;

    Drive drive;
    drive.mount_point = unescape(mount_point);
    drive.source = unescape(source);
    drive.fs_type = type;
    // Either the mount or the file system beneath it can be read-only; both must allow writing.
    drive.writable = !has_option(options, "ro") && !has_option(super_options, "ro");
    if (is_remote_type(type) || type.starts_with("nfs")) {
      drive.type = DriveType::Remote;
    } else if (type == "iso9660" || type == "udf") {
      drive.type = DriveType::CdRom;
    } else if (drive.source.starts_with("/dev/") && type != "squashfs") {
      drive.type = is_removable(dev) ? DriveType::Removable : DriveType::Fixed;
    } else if (drive.mount_point == "/" || type == "zfs") {
      drive.type = DriveType::Fixed;  // the root of a container (overlay) or a pool
    } else {
      continue;  // kernel, memory and image file systems
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(drive.mount_point, ec)) continue;  // a bind-mounted file
    const bool whole = root == "/";
    const auto same =
        std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.dev == dev; });
    // One entry per device number. If /srv shows only the part /data of a device and a later line
    // mounts its root at /mnt, /mnt takes over the entry; further mounts are ignored.
    if (same == seen.end()) {
      seen.push_back({dev, whole});
      drives.push_back(std::move(drive));
    } else if (whole && !same->whole) {
      same->whole = true;
      // Both vectors grow together, so the position in `seen` is also the index in `drives`.
      drives[static_cast<std::size_t>(same - seen.begin())] = std::move(drive);
    }
  }
  return drives;
}

}  // namespace kelvane::platform
