// Each program's --help, --version and wrong arguments: an answer and an
// exit code, and nothing started (no home folder, no lock, no settings).
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "temp_folder.h"

namespace kelvane::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One command line and what it must lead to. `out_has` and `err_has` are pieces to be found in the
// output, not the whole of it.
struct OptionCase {
  std::string name;
  std::string program;
  std::vector<std::string> args;
  int exit_code;
  std::string out_has;  // empty: nothing on standard output
  std::string err_has;
};

// GoogleTest finds this by its name and argument type and uses it to show the parameter in
// messages.
void PrintTo(const OptionCase& c, std::ostream* os) {
  *os << c.name;
}

// Every file and folder under `folder`, for a readable failure.
std::vector<std::string> Contents(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  // The error_code forms keep a missing or unreadable folder from throwing; the list then simply
  // ends there.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(fs::relative(it->path(), folder).string());
  return out;
}

class ProgramOptionsTest : public ::testing::TestWithParam<OptionCase> {
 protected:
  // Makes the user's folder and the runtime folder, the latter open to its owner only, as
  // XDG_RUNTIME_DIR has to be. "home" is deliberately not made, because the test checks that it
  // never appears.
  void SetUp() override {
    fs::create_directories(root_ / "user");
    fs::create_directories(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  }

  test_support::TempFolder root_{"program_options"};
};

TEST_P(ProgramOptionsTest, AnswersAndStartsNothing) {
  const OptionCase& c = GetParam();
  std::vector<std::string> args = c.args;
  // Only this program is given --home, placed behind the case's own arguments, so each of its
  // cases also shows that the option alone creates no folder.
  if (c.program == SORVIC_PROGRAM) {
    args.push_back("--home");
    args.push_back((root_ / "home").string());
  }
  const fs::path user = root_ / "user";
  // These entries override what the test inherited, and every folder variable points below root_,
  // where leftovers can be seen. The empty values matter too: a name left out would keep the value
  // from the tester's own session.
  ChildProcess program(
      c.program, args,
      {"HOME=" + user.string(), "XDG_DATA_HOME=" + (user / "data").string(),
       "XDG_CONFIG_HOME=" + (user / "config").string(),
       "XDG_CACHE_HOME=" + (user / "cache").string(), "XDG_RUNTIME_DIR=" + (root_ / "run").string(),
       "SORVIC_HOME=", "KELVANE_AUDIO=null",
       // No display, as on a server: the options are answered all the same.
       "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
  ASSERT_TRUE(program.started());
  // wait() returns a code only after trying to read both pipes to their end, so the output can be
  // compared from here on.
  const auto exit_code = program.wait(60s);
  ASSERT_TRUE(exit_code) << "still running; output: " << program.out() << program.err();
  EXPECT_EQ(*exit_code, c.exit_code) << program.err();
  if (c.out_has.empty()) {
    EXPECT_EQ(program.out(), "");
  } else {
    EXPECT_NE(program.out().find(c.out_has), std::string::npos) << program.out();
  }
  // Unlike `out_has`, an empty `err_has` demands nothing, because an empty text is found in any
  // string.
  EXPECT_NE(program.err().find(c.err_has), std::string::npos) << program.err();
  EXPECT_FALSE(fs::exists(root_ / "home"));
  // Compared as lists rather than by count, so a failure names the files that were left behind.
  EXPECT_EQ(Contents(user), std::vector<std::string>{});
  EXPECT_EQ(Contents(root_ / "run"), std::vector<std::string>{});
}

const std::string kVersion = KELVANE_VERSION;

// An answered question exits with 0, wrong arguments with 2 and a missing display with 1. The
// range "30-5" is wrong because it starts above its end. The case names become part of the test
// names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramOptionsTest,
    ::testing::Values(
        OptionCase{"SorvicHelp", SORVIC_PROGRAM, {"--help"}, 0, "--home <DIR>", ""},
        OptionCase{
            "SorvicVersion", SORVIC_PROGRAM, {"--version"}, 0, "sorvic " + kVersion + "\n", ""},
        OptionCase{"SorvicUnknownOption", SORVIC_PROGRAM, {"--bogus"}, 2, "", "Usage:"},
        OptionCase{"SorvicStrayArgument", SORVIC_PROGRAM, {"stray"}, 2, "", "stray"},
        OptionCase{
            "SorvicLogonWithUnknownOption", SORVIC_PROGRAM, {"-logon", "--bogus"}, 2, "", "bogus"},
        OptionCase{"PravikHelp", PRAVIK_PROGRAM, {"--help"}, 0, "--version", ""},
        OptionCase{
            "PravikVersion", PRAVIK_PROGRAM, {"--version"}, 0, "pravik " + kVersion + "\n", ""},
        OptionCase{"PravikUnknownOption", PRAVIK_PROGRAM, {"--bogus"}, 2, "", "Usage:"},
        OptionCase{"PravikWithoutDisplay", PRAVIK_PROGRAM, {}, 1, "", "no display"},
        OptionCase{"BoxsimHelp", BOXSIM_PROGRAM, {"--help"}, 0, "--calls", ""},
        OptionCase{
            "BoxsimVersion", BOXSIM_PROGRAM, {"--version"}, 0, "boxsim " + kVersion + "\n", ""},
        OptionCase{"BoxsimUnknownOption", BOXSIM_PROGRAM, {"--bogus"}, 2, "", "usage:"},
        OptionCase{"BoxsimBackwardsRange",
                   BOXSIM_PROGRAM,
                   {"--calls", "--call-every", "30-5"},
                   2,
                   "",
                   "bad range"}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kelvane::testing
