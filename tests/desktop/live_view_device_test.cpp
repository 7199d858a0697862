// The live view on the real device library against a simulated box on
// 127.0.0.1, the recorder's engine turning the box's events into calls.
#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "boxsim/simulator.h"
#include "channel_list_model.h"
#include "core/config/column_sets.h"
#include "core/config/message_texts.h"
#include "core/db/call_log_db.h"
#include "core/devices/library_adapters.h"
#include "core/recorder/recorder.h"
#include "core/recorder/recorder_thread.h"
#include "core/state/core_state.h"
#include "core/views/channel_row.h"
#include "log_list_model.h"
#include "main_window.h"
#include "one_box_tavo_ini.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "state_frame.h"
#include "temp_home.h"

namespace kelvane::desktop {
namespace {

using namespace std::chrono_literals;
// An upper limit in real time; a wait ends as soon as its condition holds.
constexpr auto kWait = 5s;

class LiveViewDeviceTest : public ::testing::Test {
 protected:
  LiveViewDeviceTest()
      : clock_(1000, std::chrono::system_clock::now()),
        secrets_(home_.path() / "secret.key"),
        state_(home_.path(), secrets_, clock_),
        recorder_(state_, secrets_, core::LibraryAdapters(), clock_) {}

  // This body runs before the members are destroyed, so the view goes while the recorder it was
  // built on still exists, and the recorder shuts down while the simulated box is still there.
  ~LiveViewDeviceTest() override {
    frame_.reset();
    recorder_.ShutDown();
  }

  // The order matters. The box must be started before its endpoint is read, the endpoint must be
  // in tavo.ini before StartDevices reads the configuration, and the view is made once the table
  // has its four channels. The last wait makes sure the box is logged in before a case sends
  // events. InitGlobals, add_box and start give a false value on success.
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
    // Measured on the steady clock, because clock_ moves only when a case sets it and a deadline
    // on it would never pass.
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    for (;;) {
      recorder_.Tick();
      frame_->RefreshStates();
      // The condition is tested after each tick and refresh and before the deadline, so it is
      // tried at least once, and a result that arrives in the last round still counts.
      if (shown()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      // Leaves time for the box's events to arrive before the next round.
      std::this_thread::sleep_for(5ms);
    }
  }
  int Image(int c) { return frame_->Model().Row(c).Image; }
  std::string Cell(int c, std::string_view column) {
    // The model's columns are one ahead of the index ColumnIndexOf gives, so index 0 is read from
    // model column 1.
    const int sub = frame_->ColumnIndexOf(column);
    return frame_->Model().index(c, sub + 1).data().toString().toStdString();
  }
  // Expected state names are taken from the loaded texts, so the comparisons do not depend on a
  // language.
  std::string Text(core::TextId id) { return (*state_.Texts.get())[id]; }

  // The order of these members is needed: secrets_ and state_ take paths from home_, and recorder_
  // takes state_, secrets_ and clock_. Members are built from top to bottom and destroyed in
  // reverse.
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
  // The picture and the recording state are asked for together, since off-hook and voice are
  // separate events and one may show before the other.
  ASSERT_TRUE(ShowsWithin([&] {
    return Image(c) == core::kImageOffHookIncoming &&
           Cell(c, core::mon_column::kRecState) == Text(core::TextId::RecStateRecording);
  }));
  // Exactly zero however long the wait took, because the manual clock has not moved.
  EXPECT_EQ(Cell(c, core::mon_column::kLength), "00:00:00");
  // The duration counts from the start of the recording: 4 seconds show 00:00:04, and 3 more show
  // 00:00:07, not 00:00:03.
  clock_.set_now(clock_.now() + 4s);
  ASSERT_TRUE(ShowsWithin([&] { return Cell(c, core::mon_column::kLength) == "00:00:04"; }));
  clock_.set_now(clock_.now() + 3s);
  ASSERT_TRUE(ShowsWithin([&] { return Cell(c, core::mon_column::kLength) == "00:00:07"; }));

  sim_.box(0).run(c, boxsim::Script().voice_off().on_hook());
  ASSERT_TRUE(ShowsWithin([&] {
    return Image(c) == core::kImageOnHook &&
           Cell(c, core::mon_column::kRecState) == Text(core::TextId::RecStateFree);
  }));
  // An idle channel clears the duration and the rings, where a 0 would look like a call.
  EXPECT_EQ(Cell(c, core::mon_column::kLength), "");
  EXPECT_EQ(Cell(c, core::mon_column::kRings), "");
  core::CallLogDb& calls = recorder_.CallLog();
  EXPECT_EQ(calls.CountCallLogs(true, true), 1);
}

// The window as the program runs it: the recorder ticks on its own thread,
// the live view follows the table and the call notifications come queued;
// the stop from the system files the call under way.
class WindowOnRecorderThreadTest : public ::testing::Test {
 protected:
  WindowOnRecorderThreadTest()
      : clock_(1000, std::chrono::system_clock::now()),
        secrets_(home_.path() / "secret.key"),
        state_(home_.path(), secrets_, clock_),
        recorder_(state_, secrets_, core::LibraryAdapters(), clock_),
        thread_(recorder_) {}

  void SetUp() override {
    ASSERT_FALSE(state_.InitGlobals());
    boxsim::BoxConfig config;
    config.channel_types = {3, 3, 3, 3};
    ASSERT_FALSE(sim_.add_box(config));
    ASSERT_FALSE(sim_.start());
    // Both ini files are written before the window is made and shown, since the device start
    // belongs to that window's start in this fixture.
    home_.Write("tavo.ini", core::testing::OneBoxTavoIni(sim_.box(0).control_endpoint(), 4, 30000));
    // The live view follows a call whose recording starts.
    home_.Write("System/system.ini", "[PlayAtStart]\nMntAtRecStart=1\n");
    window_ = std::make_unique<MainWindow>(recorder_, QStringList{QStringLiteral("sorvic")},
                                           nullptr, &thread_);
    window_->SetUnattended(true);
    // The window calls this factory when it needs the page. The page gets the window's parent
    // widget, which owns it, so frame_ is a plain pointer that is valid only while the window
    // lives.
    window_->SetPageFactory(kPageLiveView, [this](QWidget* parent) -> MainPage* {
      frame_ = new TStateFrame(recorder_, parent, &thread_);
      recorder_.OnChannelCallActivity = [this, frame = frame_](int c, bool started) {
        // This callback runs on the recorder's thread. It touches only the atomic flag and queues
        // the rest, so activity_ is used on the window's thread alone and needs no lock. With
        // frame as the receiver, Qt drops a queued call if the page is gone by then.
        notified_on_thread_ = thread_.OnThread();
        QMetaObject::invokeMethod(
            frame, [this, c, started] { activity_.emplace_back(c, started); },
            Qt::QueuedConnection);
      };
      return frame_;
    });
  }

  ~WindowOnRecorderThreadTest() override {
    // A test that failed midway still leaves in order.
    if (window_ && !window_->HasLeft()) window_->EndSession();
    // The window refers to recorder_ and thread_, so it is destroyed here, before either of them.
    window_.reset();
  }

  int Image(int c) { return frame_->Model().Row(c).Image; }

  core::testing::TempHome home_;
  platform::ManualClock clock_;
  platform::SecretBox secrets_;
  core::CoreState state_;
  core::Recorder recorder_;
  // Declared after recorder_, which it runs, and so destroyed before it.
  core::RecorderThread thread_;
  boxsim::Simulator sim_;
  std::unique_ptr<MainWindow> window_;
  TStateFrame* frame_ = nullptr;
  std::atomic<bool> notified_on_thread_{false};
  std::vector<std::pair<int, bool>> activity_;  // on the window's thread
};

TEST_F(WindowOnRecorderThreadTest, ACallShowsInTheLiveViewAndTheStopFromTheSystemFilesIt) {
  constexpr int c = 2;
  constexpr int kWaitMs = 10000;
  window_->show();
  ASSERT_NE(frame_, nullptr);
  ASSERT_TRUE(thread_.Running());
  ASSERT_TRUE(sim_.box(0).wait_logged_in(true, kWait));
  // qWaitFor keeps the event loop running while it waits. A plain sleep would stop the view's
  // timers and the queued notifications.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Image(c) == core::kImageOnHook; }, kWaitMs));

  sim_.box(0).run(c, boxsim::Script().ring(1, 200, 100).off_hook().voice_on());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The state is read through a copy of the channel, because the recorder's thread goes on
        // changing the table meanwhile.
        return Image(c) == core::kImageOffHookIncoming &&
               state_.CopyChannel(c)->RecState == core::rec_state::kRecording;
      },
      kWaitMs));
  // The engine's notification came on its thread and was shown on the window's.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The list is searched as a whole, since other notifications may come before or after this
        // one.
        return std::find(activity_.begin(), activity_.end(), std::make_pair(c, true)) !=
               activity_.end();
      },
      kWaitMs));
  EXPECT_TRUE(notified_on_thread_.load());
  // The window's timers only draw: the main timer's tick does not tick the engine.
  window_->MainTimerTick();
  window_->SecondTimerTick();

  clock_.set_now(clock_.now() + std::chrono::seconds(5));  // longer than the shortest record kept
  // No hang-up was sent, so the call is still being recorded here. The single call counted below
  // can only have been filed by this stop, which also ends the recorder's thread.
  window_->EndSession();
  ASSERT_TRUE(window_->HasLeft());
  EXPECT_FALSE(thread_.Running());
  EXPECT_EQ(recorder_.CallLog().CountCallLogs(true, true), 1);
  // Takes what follows the last space of the last line, leaving out whatever stands before the
  // message. Without trimmed(), a space at the end would give an empty text.
  EXPECT_EQ(window_->LogList().lines().last().trimmed().section(QLatin1Char(' '), -1),
            QStringLiteral("退出程序"));
}

}  // namespace
}  // namespace kelvane::desktop
