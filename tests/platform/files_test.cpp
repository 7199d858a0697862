/*
 * Exercises exclusive file creation and renaming that never overwrites, in a temporary folder on
 * the real file system. Both calls report through an error code, which is true on failure, so
 * `ASSERT_FALSE` around a call means it succeeded. After a refusal the tests also look at the
 * files themselves, since an operation that fails must leave existing content as it was.
 */
#include "platform/files.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "temp_folder.h"

namespace kelvane::platform {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, not an exception.
std::string content_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

class FilesTest : public ::testing::Test {
 protected:
  test_support::TempFolder folder_{"kelvane-files"};
  fs::path dir_ = folder_.path();
};

TEST_F(FilesTest, CreateNewFileMakesAnEmptyFileWithTheMode) {
  const fs::path file = dir_ / "new.raw";
  UniqueFd fd;
  ASSERT_FALSE(create_new_file(file, 0600, NewFileWrites::kFromStart, &fd));
  ASSERT_GE(fd.get(), 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd.get(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  // 0600 has no group or other bits, so a usual umask has nothing to remove from it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A taken name is never opened, whatever takes it; a symbolic link is not
// followed, so nothing appears where it points.
TEST_F(FilesTest, CreateNewFileRefusesEveryTakenName) {
  put(dir_ / "file", "keep");
  fs::create_symlink(dir_ / "file", dir_ / "link");
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  fs::create_directory(dir_ / "folder");
  for (const char* name : {"file", "link", "dangling", "folder"}) {
    UniqueFd fd;
    EXPECT_EQ(create_new_file(dir_ / name, 0644, NewFileWrites::kFromStart, &fd),
              std::errc::file_exists)
        << name;
    // The descriptor stays empty after a refusal, so the caller has nothing to close.
    EXPECT_EQ(fd.get(), -1) << name;
  }
  EXPECT_EQ(content_of(dir_ / "file"), "keep");
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));

  UniqueFd fd;
  EXPECT_EQ(create_new_file(dir_ / "missing" / "x", 0644, NewFileWrites::kFromStart, &fd),
            std::errc::no_such_file_or_directory);
}

TEST_F(FilesTest, OfCreatorsRacingForOneNameExactlyOneWins) {
  constexpr int kRacers = 8;
  std::atomic<int> winners{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> racers;
  for (int i = 0; i < kRacers; ++i) {
    racers.emplace_back([&] {
      UniqueFd fd;
      const std::error_code ec =
          create_new_file(dir_ / "contested", 0644, NewFileWrites::kFromStart, &fd);
      if (!ec) ++winners;
      // Refusals are counted apart from wins, so a racer that fails for another reason leaves the
      // total short of eight.
      if (ec == std::errc::file_exists) ++refused;
    });
  }
  for (auto& t : racers)
    t.join();
  EXPECT_EQ(winners, 1);
  EXPECT_EQ(refused, kRacers - 1);
}

// With kAppend, text that another writer added after the creation is kept.
TEST_F(FilesTest, AppendingNewFileWritesAfterOtherWriters) {
  struct Case {
    NewFileWrites writes;
    const char* expected;
  } cases[] = {{NewFileWrites::kAppend, "otherown"}, {NewFileWrites::kFromStart, "owner"}};
  for (const Case& c : cases) {
    // The expected text is part of the name, which gives each case its own new file.
    const fs::path file = dir_ / (std::string("shared-") + c.expected);
    UniqueFd fd;
    ASSERT_FALSE(create_new_file(file, 0644, c.writes, &fd));
    // This write comes between the creation and the write through `fd`. With `kFromStart` the
    // descriptor is still at offset 0, so "own" covers the first three bytes of "other" and leaves
    // "owner"; with `kAppend` it goes to the end and gives "otherown".
    std::ofstream(file, std::ios::binary | std::ios::app) << "other";
    ASSERT_EQ(::write(fd.get(), "own", 3), 3);
    EXPECT_EQ(content_of(file), c.expected);
  }
}

TEST_F(FilesTest, RenameNoReplaceMovesToAFreeName) {
  put(dir_ / "from", "moved");
  ASSERT_FALSE(rename_no_replace(dir_ / "from", dir_ / "to"));
  EXPECT_EQ(content_of(dir_ / "to"), "moved");
  EXPECT_FALSE(fs::exists(dir_ / "from"));
}

TEST_F(FilesTest, RenameNoReplaceLeavesBothWhenTheNameIsTaken) {
  put(dir_ / "from", "new");
  put(dir_ / "to", "old");
  // A plain POSIX rename would silently replace "to", which is why both contents are compared
  // afterwards.
  EXPECT_EQ(rename_no_replace(dir_ / "from", dir_ / "to"), std::errc::file_exists);
  EXPECT_EQ(content_of(dir_ / "from"), "new");
  EXPECT_EQ(content_of(dir_ / "to"), "old");

  EXPECT_EQ(rename_no_replace(dir_ / "missing", dir_ / "free"),
            std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(dir_ / "free"));
}

}  // namespace
}  // namespace kelvane::platform
