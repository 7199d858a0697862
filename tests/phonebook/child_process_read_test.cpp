// A reader's work in a child process: its bytes come back; a crash, a
// failure or a run past the limit gives nothing.
#include "core/phonebook/child_process_read.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace kelvane::core {
namespace {

using namespace std::chrono_literals;

TEST(ChildProcessReadTest, TheChildsBytesComeBack) {
  // More than a pipe holds at once: the parent reads while the child writes.
  const std::string big(1 << 20, 'x');
  EXPECT_EQ(RunInChildProcess([&big] { return "R" + big; }, 60s), "R" + big);
  EXPECT_EQ(RunInChildProcess([] { return std::string(); }, 60s), "");
}

TEST(ChildProcessReadTest, AChildThatFailsGivesNothing) {
  EXPECT_EQ(RunInChildProcess(
                [] {
                  std::raise(SIGSEGV);
                  return std::string("never");
                },
                60s),
            std::nullopt);
  EXPECT_EQ(RunInChildProcess([]() -> std::string { throw std::runtime_error("no"); }, 60s),
            std::nullopt);
}

TEST(ChildProcessReadTest, AChildPastTheLimitIsKilled) {
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(RunInChildProcess(
                [] {
                  std::this_thread::sleep_for(1h);
                  return std::string("late");
                },
                200ms),
            std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

}  // namespace
}  // namespace kelvane::core
