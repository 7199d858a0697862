// scripts/try-boxsim.sh on programs already built: when Sorvic does not
// start (another Sorvic of the same user runs), the script says so and why,
// at once, instead of ending silently after its wait.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "temp_folder.h"

namespace kelvane::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The user's folders under `root`, shared by every program of the test.
std::vector<std::string> UserEnvironment(const fs::path& root) {
  const fs::path user = root / "user";
  return {"HOME=" + user.string(),
          "XDG_DATA_HOME=" + (user / "data").string(),
          "XDG_CONFIG_HOME=" + (user / "config").string(),
          "XDG_CACHE_HOME=" + (user / "cache").string(),
          "XDG_RUNTIME_DIR=" + (root / "run").string(),
          "SORVIC_HOME=",
          "KELVANE_AUDIO=null",
          "QT_QPA_PLATFORM=offscreen"};
}

TEST(TryBoxsimTest, SaysWhySorvicDidNotStart) {
  test_support::TempFolder root("try_boxsim");
  fs::create_directories(root / "user");
  fs::create_directories(root / "run");
  fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
  const std::vector<std::string> env = UserEnvironment(root.path());

  // The Sorvic that runs already.
  ChildProcess first(SORVIC_PROGRAM, {"--home", (root / "first").string()}, env);
  ASSERT_TRUE(first.started());
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!fs::exists(root / "run" / "sorvic.sock") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(fs::exists(root / "run" / "sorvic.sock")) << first.err();

  std::vector<std::string> script_env = env;
  script_env.push_back(std::string("SORVIC_PROGRAM=") + SORVIC_PROGRAM);
  script_env.push_back(std::string("BOXSIM_PROGRAM=") + BOXSIM_PROGRAM);
  script_env.push_back("SORVIC_TRY_HOME=" + (root / "try").string());
  ChildProcess script("/bin/bash", {TRY_BOXSIM_SCRIPT, "600"}, script_env);
  ASSERT_TRUE(script.started());
  // Well before its 600 s are over.
  const auto exit_code = script.wait(60s);
  ASSERT_TRUE(exit_code) << "still running; output: " << script.out() << script.err();
  EXPECT_NE(*exit_code, 0);
  EXPECT_NE(script.err().find("Sorvic ended"), std::string::npos) << script.err();
  EXPECT_NE(script.err().find("another Sorvic of this user is running"), std::string::npos)
      << script.err();
  EXPECT_EQ(script.out().find("call records"), std::string::npos) << script.out();

  first.terminate();
  EXPECT_TRUE(first.wait(60s));
}

}  // namespace
}  // namespace kelvane::testing
