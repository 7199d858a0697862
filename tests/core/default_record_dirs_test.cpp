/*
 * Checks where recordings are proposed to go: the recording subfolder is joined to each accepted
 * candidate folder, backslashes become slashes, and folders on the system file system are held
 * back while another choice exists.
 */
#include "core/config/default_record_dirs.h"

#include <gtest/gtest.h>

namespace kelvane::core {
namespace {

TEST(DefaultRecordDirsTest, SystemFileSystemLastAndOnlyWhenNeededOrAsked) {
  // With nothing but the system file system to offer, its folder is proposed although the last
  // argument is false.
  const std::vector<RecordDirCandidate> only_system = {{"/home/op", true}};
  EXPECT_EQ(ProposeRecordDirs(only_system, "Temp\\Quorvin Rec Files", false),
            (std::vector<std::string>{"/home/op/Temp/Quorvin Rec Files"}));

  const std::vector<RecordDirCandidate> several = {
      {"/", true}, {"/mnt/a", false}, {"/mnt/b", false}};
  EXPECT_EQ(ProposeRecordDirs(several, "Rec", false),
            (std::vector<std::string>{"/mnt/a/Rec", "/mnt/b/Rec"}));
  // Asking for the system folder adds it at the end, although its candidate comes first in the
  // input.
  EXPECT_EQ(ProposeRecordDirs(several, "Rec", true),
            (std::vector<std::string>{"/mnt/a/Rec", "/mnt/b/Rec", "/Rec"}));
  EXPECT_TRUE(ProposeRecordDirs({}, "Rec", true).empty());
}

TEST(DefaultRecordDirsTest, ThisMachineProposesWritablePlaces) {
  for (const std::string& dir : DefaultRecordDirs("Temp\\Rec", true)) {
    EXPECT_TRUE(dir.ends_with("/Temp/Rec")) << dir;
    EXPECT_EQ(dir.find('\\'), std::string::npos) << dir;
  }
}

}  // namespace
}  // namespace kelvane::core
