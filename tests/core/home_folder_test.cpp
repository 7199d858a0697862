/*
 * Checks how the home folder is chosen, created and filled. The choice falls from the command line
 * to SORVIC_HOME, then XDG_DATA_HOME, then HOME; the folder calls return an error that is false on
 * success, so EXPECT_FALSE means it worked.
 */
#include "core/config/home_folder.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "temp_home.h"

namespace kelvane::core {
namespace {

using testing::TempHome;

TEST(HomeFolderTest, OptionThenEnvironment) {
  const char* argv1[] = {"sorvic", "--home", "/srv/rec", "-logon"};
  EXPECT_EQ(HomeOption(4, argv1), "/srv/rec");
  const char* argv2[] = {"sorvic", "--home=/srv/other"};
  EXPECT_EQ(HomeOption(2, argv2), "/srv/other");
  // An option with no value after it gives an empty text and does not read past the arguments.
  const char* argv3[] = {"sorvic", "--home"};
  EXPECT_EQ(HomeOption(2, argv3), "");

  EXPECT_EQ(ResolveHomeFolder("/given"), "/given");
  ::setenv("SORVIC_HOME", "/from/env", 1);
  // Each variable is removed again before the next source is tried, as it would otherwise win.
  EXPECT_EQ(ResolveHomeFolder(""), "/from/env");
  ::unsetenv("SORVIC_HOME");
  ::setenv("XDG_DATA_HOME", "/xdg", 1);
  EXPECT_EQ(ResolveHomeFolder(""), "/xdg/sorvic");
  ::unsetenv("XDG_DATA_HOME");
  // HOME belongs to the whole process, so it is saved and put back for later tests.
  const char* home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  ::setenv("HOME", "/home/op", 1);
  EXPECT_EQ(ResolveHomeFolder(""), "/home/op/.local/share/sorvic");
  if (home) ::setenv("HOME", saved.c_str(), 1);
}

TEST(HomeFolderTest, CreatesTheProgramFoldersOrSaysWhichFailed) {
  TempHome home;
  EXPECT_FALSE(CreateSystemFolders(home.path() / "a" / "b"));
  for (const char* name : {"Data", "System", "Logs", "LibLogs", "RecLogs"})
    EXPECT_TRUE(std::filesystem::is_directory(home.path() / "a" / "b" / name)) << name;
  // A plain file in the folder's place makes the first subfolder, Data, fail, and the error names
  // that path.
  home.Write("blocked", "a file where a folder should be");
  const auto error = CreateSystemFolders(home.path() / "blocked");
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "Cannot create " + (home.path() / "blocked" / "Data").string());
}

TEST(HomeFolderTest, ResourcesAreCopiedOnlyWhereMissing) {
  TempHome dir;
  dir.Write("res/Lang/English.ini", "[common]\nLog.Ring=new\n");
  dir.Write("res/Lang/Other.ini", "[common]\n");
  dir.Write("home/Lang/English.ini", "[common]\nLog.Ring=edited by the user\n");
  EXPECT_FALSE(CopyMissingResources(dir.path() / "res", dir.path() / "home"));
  EXPECT_EQ(dir.Read("home/Lang/English.ini"), "[common]\nLog.Ring=edited by the user\n");
  EXPECT_EQ(dir.Read("home/Lang/Other.ini"), "[common]\n");
  EXPECT_TRUE(CopyMissingResources(dir.path() / "missing", dir.path() / "home"));
}

}  // namespace
}  // namespace kelvane::core
