// The live view on the real device library against a simulated box on
// 127.0.0.1, the recorder's engine turning the box's events into calls.
#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "boxsim/simulator.h"
#include "channel_list_model.h"
#include "core/config/column_sets.h"
#include "core/config/message_texts.h"
#include "core/db/call_log_db.h"
#include "core/devices/library_adapters.h"
#include "core/recorder/recorder.h"
#include "core/state/core_state.h"
#include "core/views/channel_row.h"
#include "one_box_tavo_ini.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "state_frame.h"
#include "temp_home.h"

namespace kelvane::desktop {
namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 5s;

class LiveViewDeviceTest : public ::testing::Test {
 protected:
  LiveViewDeviceTest()
      : clock_(1000, std::chrono::system_clock::now()),
        secrets_(home_.path() / "secret.key"),
        state_(home_.path(), secrets_, clock_),
        recorder_(state_, secrets_, core::LibraryAdapters(), clock_) {}

  ~LiveViewDeviceTest() override {
    frame_.reset();
    recorder_.ShutDown();
  }

  void SetUp() override {
    ASSERT_FALSE(state_.InitGlobals());
    boxsim::BoxConfig config;
    config.channel_types = {3, 3, 3, 3};
    ASSERT_FALSE(sim_.add_box(config));
    ASSERT_FALSE(sim_.start());
    const platform::Endpoint at = sim_.box(0).control_endpoint();
    home_.Write("tavo.ini", core::testing::OneBoxTavoIni(at, 4, 30000));
    recorder_.StartDevices();
    ASSERT_EQ(state_.ChannelTable.ChannelCount.load(), 4);
    frame_ = std::make_unique<TStateFrame>(recorder_);
    recorder_.OnChannelCallActivity = [this](int c, bool started) {
      frame_->FollowMonitor(c, started);
    };
    frame_->InitFrame();
    frame_->StartRefresh();
    ASSERT_TRUE(sim_.box(0).wait_logged_in(true, kWait));
  }

  // Runs the recorder's tick and the view's refresh, as their timers would,
  // until the view shows what is asked; false after kWait.
  bool ShowsWithin(const std::function<bool()>& shown) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    for (;;) {
      recorder_.Tick();
      frame_->RefreshStates();
      if (shown()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
  }
  int Image(int c) { return frame_->Model().Row(c).Image; }
  std::string Cell(int c, std::string_view column) {
    const int sub = frame_->ColumnIndexOf(column);
    return frame_->Model().index(c, sub + 1).data().toString().toStdString();
  }
  std::string Text(core::TextId id) { return (*state_.Texts.get())[id]; }

  core::testing::TempHome home_;
  platform::ManualClock clock_;
  platform::SecretBox secrets_;
  core::CoreState state_;
  core::Recorder recorder_;
  boxsim::Simulator sim_;
  std::unique_ptr<TStateFrame> frame_;
};

TEST_F(LiveViewDeviceTest, ACallShowsRingingThenRecordingWithAGrowingDurationThenIdle) {
  constexpr int c = 1;
  ASSERT_TRUE(ShowsWithin([&] { return Image(c) == core::kImageOnHook; }));

  sim_.box(0).run(c, boxsim::Script().ring(1, 200, 100));
  ASSERT_TRUE(ShowsWithin([&] { return Image(c) == core::kImageRinging; }));
  EXPECT_EQ(Cell(c, core::mon_column::kRings), "1");

  sim_.box(0).run(c, boxsim::Script().off_hook().voice_on());
  ASSERT_TRUE(ShowsWithin([&] {
    return Image(c) == core::kImageOffHookIncoming &&
           Cell(c, core::mon_column::kRecState) == Text(core::TextId::RecStateRecording);
  }));
  EXPECT_EQ(Cell(c, core::mon_column::kLength), "00:00:00");
  clock_.set_now(clock_.now() + 4s);
  ASSERT_TRUE(ShowsWithin([&] { return Cell(c, core::mon_column::kLength) == "00:00:04"; }));
  clock_.set_now(clock_.now() + 3s);
  ASSERT_TRUE(ShowsWithin([&] { return Cell(c, core::mon_column::kLength) == "00:00:07"; }));

  sim_.box(0).run(c, boxsim::Script().voice_off().on_hook());
  ASSERT_TRUE(ShowsWithin([&] {
    return Image(c) == core::kImageOnHook &&
           Cell(c, core::mon_column::kRecState) == Text(core::TextId::RecStateFree);
  }));
  EXPECT_EQ(Cell(c, core::mon_column::kLength), "");
  EXPECT_EQ(Cell(c, core::mon_column::kRings), "");
  core::CallLogDb& calls = recorder_.CallLog();
  EXPECT_EQ(calls.CountCallLogs(true, true), 1);
}

}  // namespace
}  // namespace kelvane::desktop
