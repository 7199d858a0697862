/*
 * Resolves stored recording paths against a temporary home folder and checks which file is found,
 * which paths are refused and when the extra search folders are listed again. The tests steer the
 * lookup through the folder lists and settings in state_ and through the fixture's clock. A path
 * that cannot be resolved comes back as an empty text.
 */
#include "core/engine/wave_paths.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace kelvane::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class WavePathsTest : public testing::EngineTest {
 protected:
  std::string Resolve(std::string_view rel, int mode = 0) {
    return ResolveWaveFilePath(state_, rel, mode, clock_.now());
  }
  std::string At(const std::string& relative) { return (home_.path() / relative).string(); }
};

TEST_F(WavePathsTest, FolderLookupOrder) {
  const std::string rel = "20240506/1_20240506_070809_I.wav";
  state_.FindDirs = {At("find1"), At("find2/")};
  state_.RecordDirs = {At("rec")};
  Settings([this](kelvane::core::Settings& s) {
    s.NewSearchPathParams.NewPath1Enable = true;
    s.NewSearchPathParams.NewPath1 = At("extra");
    s.BackupInfo.BackupPath = At("backup");
  });
  // Each folder in turn holds the file; the earlier ones are removed again.
  const char* order[] = {"Data", "find1", "find2", "rec", "extra/disk1"};
  for (const char* folder : order)
    home_.Write(std::string(folder) + "/" + rel, folder);
  for (const char* folder : order) {
    EXPECT_EQ(Resolve(rel), At(std::string(folder) + "/" + rel)) << folder;
    fs::remove(At(std::string(folder) + "/" + rel));
  }
  EXPECT_EQ(Resolve(rel), "");
  home_.Write("backup/Data/" + rel, "b");
  // The bare file name without its day folder, and the backup folder, are tried in mode 1 and not
  // in mode 2. The backup copy comes first, so it is removed before the bare name can be found.
  home_.Write("find2/1_20240506_070809_I.wav", "bare");
  EXPECT_EQ(Resolve(rel, 2), "");
  EXPECT_EQ(Resolve(rel, 1), At("backup/Data/" + rel));
  fs::remove(At("backup/Data/" + rel));
  EXPECT_EQ(Resolve(rel, 1), At("find2/1_20240506_070809_I.wav"));
}

TEST_F(WavePathsTest, PathsLeavingTheFolderAreRefused) {
  home_.Write("x", "outside");
  home_.Write("Data/sub/a.wav", "inside");
  // The link makes "up/x" lead to the existing file x outside "Data", so a check of the text alone
  // would let it through.
  fs::create_directory_symlink(home_.path(), home_.path() / "Data" / "up");
  for (const char* rel :
       {"../x", "sub/../../x", "..\\x", "/etc/passwd", "\\etc\\passwd", "up/x", "", "sub"})
    EXPECT_EQ(Resolve(rel), "") << rel;
  EXPECT_EQ(Resolve("sub\\a.wav"), At("Data/sub/a.wav"));
}

TEST_F(WavePathsTest, ExtraSearchFoldersAreRescannedWhenStaleOrOld) {
  home_.Write("roots/one/a.wav", "1");
  Settings([](kelvane::core::Settings& s) {
    s.NewSearchPathParams.NewPath2Enable = true;
    s.NewSearchPathParams.NewPath2 = "./roots";
  });
  EXPECT_EQ(Resolve("a.wav"), At("roots/one/a.wav"));
  home_.Write("roots/two/b.wav", "2");
  EXPECT_EQ(Resolve("b.wav"), "");  // the list is 20 minutes fresh
  // 1200 seconds are exactly the 20 minutes after which the list counts as old.
  Advance(1200s);
  EXPECT_EQ(Resolve("b.wav"), At("roots/two/b.wav"));
  home_.Write("roots/three/c.wav", "3");
  // The flag forces a new scan at once, without moving the clock.
  state_.ExtraSearchStale = true;
  EXPECT_EQ(Resolve("c.wav"), At("roots/three/c.wav"));
  ScanExtraSearchFolders(state_);
  EXPECT_EQ(state_.ExtraSearchSubdirs.size(), 3u);
}

TEST(SafeFileNameTest, DataCannotNameAnotherFolder) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Separators and control characters become underscores, as do leading dots: "../x" turns into
  // "___x". A dot inside the name stays, and so do the UTF-8 characters.
  for (const Case& c :
       {Case{"a.b", "a.b"}, Case{"../x", "___x"}, Case{".hidden", "_hidden"},
        Case{"a\\b/c", "a_b_c"}, Case{"tab\there", "tab_here"}, Case{"前台", "前台"}})
    EXPECT_EQ(SafeFileNamePart(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kelvane::core
