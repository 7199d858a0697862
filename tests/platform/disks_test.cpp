/*
 * Checks disk space figures, drive comparison and the mount list against the real file systems of
 * the machine that runs the tests. The fixture lends a temporary folder, and `/proc` serves as a
 * file system that stores nothing on a disk. Paths that do not exist yet matter as much as real
 * ones: a query must answer for them through a parent folder and create nothing.
 */
#include "platform/disks.h"

#include <cstdlib>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace kelvane::platform {
namespace {

namespace fs = std::filesystem;

class DisksTest : public ::testing::Test {
 protected:
  // Declared before `dir_`, which is initialised from it; members are built in declaration order.
  test_support::TempFolder folder_{"kelvane-disks"};
  fs::path dir_ = folder_.path();
};

TEST_F(DisksTest, MeasuresAFolderAndOneNotYetCreated) {
  const auto space = disk_space(dir_);
  ASSERT_TRUE(space.has_value());
  EXPECT_GT(space->total_bytes, 0u);
  EXPECT_LE(space->free_bytes, space->total_bytes);

  const fs::path later = dir_ / "Data" / "20240101";
  const auto later_space = disk_space(later);
  ASSERT_TRUE(later_space.has_value());
  EXPECT_EQ(later_space->total_bytes, space->total_bytes);
  EXPECT_FALSE(fs::exists(later));
}

TEST_F(DisksTest, SpaceOfAKernelFileSystemIsUnknown) {
  EXPECT_FALSE(disk_space("/proc").has_value());
}

TEST_F(DisksTest, SameDriveFollowsTheNearestExistingParent) {
  EXPECT_TRUE(same_drive(dir_, dir_ / "not" / "yet" / "there"));
  EXPECT_TRUE(same_drive(dir_ / "a", dir_ / "b" / "c"));
  EXPECT_FALSE(same_drive(dir_, "/proc/self"));
}

TEST_F(DisksTest, ListsFileSystemsThatHoldFilesOnce) {
  const auto drives = mounted_drives();
  ASSERT_FALSE(drives.empty());
  std::set<fs::path> mount_points;
  for (const auto& d : drives) {
    SCOPED_TRACE(d.mount_point.string() + " " + d.fs_type + " " + d.source);
    for (const char* pseudo : {"proc", "sysfs", "tmpfs", "devtmpfs", "devpts", "cgroup", "cgroup2",
                               "mqueue", "debugfs", "securityfs"}) {
      EXPECT_NE(d.fs_type, pseudo);
    }
    EXPECT_TRUE(fs::is_directory(d.mount_point));
    // `second` is false for a mount point seen before, so a duplicate entry fails here.
    EXPECT_TRUE(mount_points.insert(d.mount_point).second);
  }
  EXPECT_TRUE(mount_points.count("/"));
}

}  // namespace
}  // namespace kelvane::platform
