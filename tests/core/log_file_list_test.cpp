// The log viewer's files: listed under the Logs folder without following
// links, and deleted only inside it.
#include "core/config/log_file_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_home.h"

namespace kelvane::core {
namespace {

namespace fs = std::filesystem;

class LogFileListTest : public ::testing::Test {
 protected:
  LogFileListTest() {
    for (const char* file :
         {"Logs/a.txt", "Logs/B.TXT", "Logs/c.log", "Logs/sub/2026-01-02 Logs.txt",
          "Logs/sub/deeper/x.Txt", "Elsewhere/z.txt", "secret.txt"})
      home_.Write(file, "text\n");
    // A loop back to the Logs folder, a link out of it and a linked file.
    fs::create_directory_symlink(logs_, logs_ / "sub" / "loop");
    fs::create_directory_symlink(home_ / "Elsewhere", logs_ / "outside");
    fs::create_symlink(home_ / "secret.txt", logs_ / "link.txt");
  }

  testing::TempHome home_;
  fs::path logs_ = home_ / "Logs";
};

TEST_F(LogFileListTest, ListsTextFilesOfSubfoldersWithoutFollowingLinks) {
  const std::vector<fs::path> expected = {logs_ / "B.TXT", logs_ / "a.txt",
                                          logs_ / "sub" / "2026-01-02 Logs.txt",
                                          logs_ / "sub" / "deeper" / "x.Txt"};
  EXPECT_EQ(ListLogFiles(logs_, ".txt"), expected);
  EXPECT_EQ(ListLogFiles(logs_, ".*").size(), expected.size() + 1);  // c.log too
  EXPECT_TRUE(ListLogFiles(home_ / "NoLogs", ".txt").empty());
}

TEST_F(LogFileListTest, DeletesOnlyRegularFilesInsideTheFolder) {
  struct Case {
    fs::path file;
    bool deleted;
    fs::path stays;  // a file that must still be there afterwards
  };
  const std::vector<Case> cases = {
      {logs_ / "a.txt", true, {}},
      {logs_ / "sub" / "deeper" / "x.Txt", true, {}},
      {logs_ / "sub" / "loop" / "B.TXT", true, {}},  // inside, through the loop
      {logs_ / ".." / "secret.txt", false, home_ / "secret.txt"},
      {logs_ / "outside" / "z.txt", false, home_ / "Elsewhere" / "z.txt"},
      {logs_ / "link.txt", false, home_ / "secret.txt"},
      {logs_ / "sub", false, logs_ / "sub" / "2026-01-02 Logs.txt"},
      {logs_ / "missing.txt", false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeleteLogFile(logs_, c.file), c.deleted) << c.file;
    if (c.deleted) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(c.file))) << c.file;
    }
    if (!c.stays.empty()) {
      EXPECT_TRUE(fs::exists(c.stays)) << c.file;
    }
  }
  EXPECT_TRUE(fs::is_symlink(logs_ / "link.txt"));
}

}  // namespace
}  // namespace kelvane::core
