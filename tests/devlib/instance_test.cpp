/*
 * Checks the library instance directly, without the C header, from configuration through init to
 * release or unload. Each instance reads its own file in a temporary folder, and the path must be
 * set before init. Release and unload both end a started instance; the unload test also looks at
 * the thread, queue and voice buffers that must be gone afterwards.
 */
#include "instance/instance.h"

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace kelvane::tavolink {
namespace {

using testing_support::TempDir;
using testing_support::write_file;

TEST(TavoInstance, ApplicationModes) {
  // Code 0 gives the same mode 6 as code 1006.
  const std::pair<int, int> cases[] = {{1001, 1}, {1002, 2},  {1005, 5}, {1008, 8},
                                       {1009, 9}, {1011, 11}, {0, 6},    {1006, 6}};
  for (const auto& [code, mode] : cases)
    EXPECT_EQ(Instance::app_mode_for(code), mode) << code;

  TempDir dir;
  write_file(dir / "tavo.ini",
             "[LocalIP]\nIP=127.0.0.1\nPort=0\nPortLargeData=0\n[Network]\nCount=1\n");
  auto instance = std::make_unique<Instance>();
  ASSERT_EQ(instance->set_cfgfile((dir / "tavo.ini").c_str()), 0);
  ASSERT_EQ(instance->init(0, 1005), 0);
  EXPECT_EQ(instance->app_mode(), 5);
  EXPECT_EQ(instance->run_state(), kRunRunning);
  EXPECT_EQ(instance->release(), 0);
  EXPECT_EQ(instance->run_state(), kRunStopped);
}

TEST(TavoInstance, UnloadStopsRunningThreadsAndFreesTheQueue) {
  TempDir dir;
  write_file(
      dir / "tavo.ini",
      "[LocalIP]\nIP=127.0.0.1\nPort=0\nPortLargeData=0\n[Network]\nCount=1\nBoard1ChanCount=4\n");
  auto instance = std::make_unique<Instance>();
  ASSERT_EQ(instance->set_cfgfile((dir / "tavo.ini").c_str()), 0);
  ASSERT_EQ(instance->init(0, 1005), 0);
  // Started by hand so that unload surely meets a running thread.
  instance->command_sender().start();
  ASSERT_TRUE(instance->command_sender().running());
  // Channel 3 is the last of the four configured, so the buffers were set up to the end of the
  // board.
  ASSERT_TRUE(instance->tables().channels[3].take_voice);
  ASSERT_EQ(instance->post_event(TQEV_RING, 0, 0, 0), 0);

  instance->unload();
  EXPECT_TRUE(instance->unloading());
  EXPECT_FALSE(instance->initialised());
  EXPECT_FALSE(instance->command_sender().running());
  EXPECT_FALSE(instance->events().exists());
  EXPECT_FALSE(instance->tables().channels[3].take_voice);
  // With the queue gone, posting must fail cleanly with -1.
  EXPECT_EQ(instance->post_event(TQEV_RING, 0, 0, 0), -1);
  // Unloading a library that is not started does nothing.
  instance->unload();
}

}  // namespace
}  // namespace kelvane::tavolink
