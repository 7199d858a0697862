// The first box: a recorder started without one says so, and starts the
// real device library once the device list names a box (a simulated box on
// 127.0.0.1 whose login needs the password the list protected).
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boxsim/simulator.h"
#include "core/config/message_texts.h"
#include "core/devices/device_list_file.h"
#include "core/devices/tavolink_device.h"
#include "core/recorder/recorder.h"
#include "core/state/core_state.h"
#include "engine_fixture.h"
#include "fake_live_control.h"
#include "fake_message_link.h"
#include "fake_sound_player.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "scoped_env.h"
#include "temp_home.h"

namespace kelvane::core {
namespace {

using namespace std::chrono_literals;

// Runs a Recorder on the real TavolinkDevice with fakes for the message link, the live control and
// the sounds. Core log lines are collected in log_, so the tests can count what the recorder told
// the operator.
class FirstBoxTest : public ::testing::Test {
 protected:
  FirstBoxTest()
      // The device library reads passwords with the user's key.
      : config_home_("XDG_CONFIG_HOME", (home_.path() / "config").string()),
        clock_(1000, testing::LocalTime(2024, 5, 6, 7, 8, 9)),
        secrets_(home_.path() / "secret.key"),
        state_(home_.path(), secrets_, clock_) {
    state_.InitGlobals();
    state_.logs.SetOnCoreLogLine([this](const std::string& line) { log_.push_back(line); });
    DeviceLibraries libraries{
        std::make_unique<TavolinkDevice>(), std::make_unique<testing::FakeMessageLink>(),
        std::make_unique<testing::FakeLiveControl>(), std::make_unique<testing::FakeSoundPlayer>()};
    recorder_ = std::make_unique<Recorder>(
        state_, secrets_, std::move(libraries), clock_, [](const std::filesystem::path&) {
          // The shift by 20 turns megabytes into bytes: 100000 MB and 50000 MB, the same answer
          // for every folder.
          return platform::DiskSpace{100000ull << 20, 50000ull << 20};
        });
  }
  // The recorder shuts down while the state, the clock and the key it was built on still exist.
  ~FirstBoxTest() override { recorder_->ShutDown(); }

  int Logged(std::string_view text) {
    // Log lines are queued first, so they must be delivered before log_ is counted.
    state_.logs.DeliverQueuedLines();
    return static_cast<int>(std::count_if(log_.begin(), log_.end(), [text](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  }

  // Order matters here: the members below take their paths from home_, and recorder_ stands last
  // so that it is destroyed before what it refers to.
  test_support::TempFolder home_;
  test_support::ScopedEnv config_home_;
  platform::ManualClock clock_;
  platform::SecretBox secrets_;
  CoreState state_;
  std::vector<std::string> log_;
  std::unique_ptr<Recorder> recorder_;
};

TEST_F(FirstBoxTest, TheListsFirstBoxStartsTheLibrary) {
  recorder_->LoadSettings();
  recorder_->StartDevices();
  EXPECT_TRUE(recorder_->NoBoxConfigured());
  EXPECT_EQ(Logged(TextDefault(TextId::MsgNoBoxConfigured)), 1);
  EXPECT_EQ(Logged("(-3)"), 0);
  EXPECT_EQ(state_.ChannelTable.ChannelCount.load(), 0);

  boxsim::Simulator sim;
  boxsim::BoxConfig config;
  // Four entries make four channels, the number the list row and the ChannelCount check repeat.
  config.channel_types = {3, 3, 3, 3};
  config.password = "box-word";
  ASSERT_FALSE(sim.add_box(config));
  ASSERT_FALSE(sim.start());
  // Keys the list does not edit stay: any free port for the large data.
  home_.Write("tavo.ini", "[General]\nHeartTimeoutMs=30000\n[LocalIP]\nPortLargeData=0\n");
  DeviceListRow box;
  box.address = sim.box(0).control_endpoint().address_text();
  box.port = sim.box(0).control_endpoint().port;
  box.channel_count = 4;
  box.password = "box-word";
  // The list is written with this default-constructed box, not with secrets_, because the library
  // decrypts the password with the user's key, which is looked up under the redirected
  // XDG_CONFIG_HOME.
  platform::SecretBox user_key;
  DeviceListFile list;
  list.local_ip = "127.0.0.1";
  list.local_port = "0";
  list.rows = {box};
  ASSERT_FALSE(WriteDeviceList(home_.path() / "tavo.ini", list, user_key));

  // The list must be on disk by now, since ApplyDeviceList takes no rows and works from the file.
  EXPECT_EQ(recorder_->ApplyDeviceList(), DeviceListApply::Started);
  EXPECT_FALSE(recorder_->NoBoxConfigured());
  EXPECT_EQ(state_.ChannelTable.ChannelCount.load(), 4);
  EXPECT_EQ(state_.BoardTable.BoardCount.load(), 1);
  // The login may finish after ApplyDeviceList has returned, so the test waits up to ten seconds
  // for it.
  EXPECT_TRUE(sim.box(0).wait_logged_in(true, 10s));
  // Running, the library keeps the list it started with.
  EXPECT_EQ(recorder_->ApplyDeviceList(), DeviceListApply::RestartNeeded);
}

TEST_F(FirstBoxTest, AListWithoutBoxesStillStartsNothing) {
  recorder_->StartDevices();
  DeviceListFile empty;
  empty.local_ip = "127.0.0.1";
  ASSERT_FALSE(WriteDeviceList(home_.path() / "tavo.ini", empty, secrets_));
  EXPECT_EQ(recorder_->ApplyDeviceList(), DeviceListApply::StartFailed);
  EXPECT_TRUE(recorder_->NoBoxConfigured());
  // The message comes once from StartDevices and once more from ApplyDeviceList, which tried again
  // and found no box.
  EXPECT_EQ(Logged(TextDefault(TextId::MsgNoBoxConfigured)), 2);
}

}  // namespace
}  // namespace kelvane::core
