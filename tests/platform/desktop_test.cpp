/*
 * Checks the autostart entry and the calls that open addresses or compose mail. Shell scripts take
 * the place of the desktop tools and record their arguments, which the tests compare with what
 * they passed in. Environment variables are changed through ScopedEnv objects local to each test.
 */
#include "platform/desktop.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "scoped_env.h"
#include "temp_folder.h"

namespace kelvane::platform {
namespace {

namespace fs = std::filesystem;
using std::errc;

using kelvane::test_support::ScopedEnv;

// The parts work in order: fake_tool() installs a script, path_with_fakes() puts it ahead of the
// real tools, and args_of() collects what it received.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(dir_ / "bin"); }

  // A stand-in for a desktop tool that records its arguments, NUL-separated.
  void fake_tool(const std::string& name) {
    const fs::path script = dir_ / "bin" / name;
    const fs::path out = dir_ / (name + ".args");
    // The record is written under another name and then renamed, so args_of() never sees it half
    // finished.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << out.string()
                          << ".tmp' && mv '" << out.string() << ".tmp' '" << out.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
  }

  // Waits for the fake tool's record; empty when it never ran.
  std::optional<std::vector<std::string>> args_of(const std::string& name) {
    const fs::path out = dir_ / (name + ".args");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(out)) {
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream in(out, std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    // Splitting at NUL keeps line breaks inside an argument, as the mail body test needs.
    while (std::getline(in, arg, '\0'))
      args.push_back(arg);
    // Removed so that the next call waits for a new record instead of reading this one again.
    fs::remove(out);
    return args;
  }

  std::string path_with_fakes() const {
    const char* path = std::getenv("PATH");
    // The usual folders stay in the path because the script itself needs mv.
    return (dir_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin");
  }

  test_support::TempFolder folder_{"kelvane-desktop"};
  fs::path dir_ = folder_.path();
};

TEST_F(DesktopTest, AutostartFileRoundTrips) {
  ScopedEnv config("XDG_CONFIG_HOME", (dir_ / "config").string());
  EXPECT_EQ(autostart_file(), dir_ / "config" / "autostart" / "sorvic.desktop");
  EXPECT_FALSE(read_autostart());

  ASSERT_FALSE(write_autostart("/opt/kelvane/bin/sorvic"));
  // A plain path stays unquoted.
  EXPECT_EQ(read_autostart(), "/opt/kelvane/bin/sorvic -logon");
  ASSERT_FALSE(write_autostart("/opt/my apps/50%/so$rvic"));
  // A space makes quotes necessary; the percent sign is doubled because it starts a field code in
  // Exec lines, and the dollar sign gets a backslash.
  EXPECT_EQ(read_autostart(), "\"/opt/my apps/50%%/so\\$rvic\" -logon");

  // The path must be absolute, and a line break is refused because it would start a second key in
  // the file.
  EXPECT_EQ(write_autostart("bin/sorvic"), std::make_error_code(errc::invalid_argument));
  EXPECT_EQ(write_autostart("/opt/a\nExec=/bin/evil"),
            std::make_error_code(errc::invalid_argument));

  ASSERT_FALSE(remove_autostart());
  EXPECT_FALSE(read_autostart());
  EXPECT_FALSE(fs::exists(autostart_file()));
  // Removing an entry that is already gone counts as success.
  EXPECT_FALSE(remove_autostart());
}

TEST_F(DesktopTest, OpensWebAddressesAndExistingPathsOnly) {
  fake_tool("xdg-open");
  ScopedEnv path("PATH", path_with_fakes());
  const fs::path missing = dir_ / "missing.txt";
  // Only web addresses and existing paths are opened. Other schemes, control characters and empty
  // text are invalid, while a missing path has its own error.
  const std::pair<std::string, errc> refused[] = {
      {"javascript:alert(1)", errc::invalid_argument},
      {"ftp://host/file", errc::invalid_argument},
      {"file:///etc/passwd", errc::invalid_argument},
      {"http://host/a\nb", errc::invalid_argument},
      {"", errc::invalid_argument},
      {missing.string(), errc::no_such_file_or_directory},
  };
  for (const auto& [target, error] : refused) {
    EXPECT_EQ(open_with_desktop(target), std::make_error_code(error)) << target;
  }

  // The tool must receive this as one unchanged argument, which shows that no shell splits or
  // expands it.
  const std::string url = "https://example.com/a b;c&$(id)";
  ASSERT_FALSE(open_with_desktop(url));
  EXPECT_EQ(args_of("xdg-open"), std::vector<std::string>{url});

  ASSERT_FALSE(open_with_desktop(dir_.string()));
  EXPECT_EQ(args_of("xdg-open"), std::vector<std::string>{dir_.string()});
}

TEST_F(DesktopTest, ComposesMailWithAnAttachment) {
  fake_tool("xdg-email");
  ScopedEnv path("PATH", path_with_fakes());
  const fs::path wave = dir_ / "1_20240101_101010_I.wav";
  std::ofstream(wave) << "RIFF";

  ASSERT_FALSE(compose_mail({"Call from 100; rm -rf ~", "line one\nline two", wave}));
  EXPECT_EQ(args_of("xdg-email"),
            (std::vector<std::string>{"--utf8", "--attach", wave.string(), "--subject",
                                      "Call from 100; rm -rf ~", "--body", "line one\nline two"}));

  // Empty fields add no options, so only the fixed one remains.
  ASSERT_FALSE(compose_mail({"", "", {}}));
  EXPECT_EQ(args_of("xdg-email"), std::vector<std::string>{"--utf8"});

  EXPECT_EQ(compose_mail({"s", "b", dir_ / "gone.wav"}),
            std::make_error_code(errc::no_such_file_or_directory));
}

TEST_F(DesktopTest, MissingToolIsReported) {
  // Only the empty bin folder is searched, so the tool cannot be found and the caller must learn
  // of it.
  ScopedEnv path("PATH", (dir_ / "bin").string());
  EXPECT_EQ(open_with_desktop("https://example.com"),
            std::make_error_code(errc::no_such_file_or_directory));
}

}  // namespace
}  // namespace kelvane::platform
