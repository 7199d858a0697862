// How long the window's thread is held while 960 calls end at once: the
// program's main window and live view on the real device library, 30
// simulated boxes of 32 recording lines on 127/8, the recorder ticked on its
// own thread ("thread", as the program runs) or by the window's timers
// ("window", for comparison).
//
// 960 off-hooks are queued into the device library at once (960 recordings
// start), then 960 on-hooks (960 recordings stop and are filed). Printed for
// the stop: the longest single event that the window's thread handled
// (whatever it was), the longest main-timer tick and the longest queued call
// (notification or log line), and how long the stop took on the recorder's
// side. The live view follows calls (the setting that sends the window a
// notification per call that starts or ends).
//
//   engine_thread_hold [thread|window]
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "boxsim/simulator.h"
#include "core/devices/library_adapters.h"
#include "core/recorder/recorder.h"
#include "core/recorder/recorder_thread.h"
#include "core/state/core_state.h"
#include "main_window.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "queued_events.h"
#include "state_frame.h"
#include "tavolink.h"
#include "tone_boxes.h"

namespace {

namespace fs = std::filesystem;
namespace core = kelvane::core;
namespace desktop = kelvane::desktop;
namespace boxsim = kelvane::boxsim;
using namespace std::chrono_literals;

constexpr int kBoxes = 30;
constexpr int kPerBox = 32;
constexpr int kChannels = kBoxes * kPerBox;

// Times every event that the window's thread handles at the top level.
class TimedApplication final : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_ > 0) return QApplication::notify(receiver, event);
    ++depth_;
    QElapsedTimer timer;
    timer.start();
    const bool result = QApplication::notify(receiver, event);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    --depth_;
    if (!measuring) return result;
    longest_event = std::max(longest_event, ms);
    if (event->type() == QEvent::Timer && receiver->objectName() == QLatin1String("MainTimer"))
      longest_main_tick = std::max(longest_main_tick, ms);
    if (event->type() == QEvent::MetaCall) longest_queued = std::max(longest_queued, ms);
    return result;
  }

  void Reset() { longest_event = longest_main_tick = longest_queued = 0; }

  bool measuring = false;
  double longest_event = 0, longest_main_tick = 0, longest_queued = 0;

 private:
  int depth_ = 0;
};

// Runs the event loop until `done` holds; false after `timeout`.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

void RunFor(std::chrono::milliseconds span) {
  RunUntil([] { return false; }, span);
}

int Recording(core::CoreState& state) {
  int n = 0;
  for (int c = 0; c < kChannels; ++c)
    n += state.CopyChannel(c)->RecState == core::rec_state::kRecording;
  return n;
}

int Run(int argc, char** argv, bool on_thread) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("KELVANE_AUDIO", "null", 1);
  TimedApplication app(argc, argv);

  const fs::path home =
      fs::temp_directory_path() / ("engine_thread_hold_" + std::to_string(::getpid()));
  boxsim::Simulator sim;
  const std::optional<std::string> ini = kelvane::bench::AddToneBoxes(sim, kBoxes, kPerBox);
  if (!ini) return 2;
  fs::create_directories(home / "System");
  std::ofstream(home / "tavo.ini") << *ini;
  // The live view follows every call that starts or ends: 960 notifications each way.
  std::ofstream(home / "System" / "system.ini") << "[PlayAtStart]\nMntAtRecStart=1\n";
  if (sim.start()) return 2;

  kelvane::platform::SecretBox secrets(home / "secret.key");
  core::CoreState state(home, secrets, kelvane::platform::system_clock());
  if (state.InitGlobals()) return 2;
  int result = 0;
  {
    core::Recorder recorder(state, secrets, core::LibraryAdapters(),
                            kelvane::platform::system_clock());
    core::RecorderThread thread(recorder);
    desktop::MainWindow window(recorder, {QStringLiteral("engine_thread_hold")}, nullptr,
                               on_thread ? &thread : nullptr);
    window.SetUnattended(true);
    window.SetPageFactory(desktop::kPageLiveView, [&](QWidget* parent) -> desktop::MainPage* {
      auto* frame = new desktop::TStateFrame(recorder, parent, on_thread ? &thread : nullptr);
      desktop::FollowCallsOf(recorder, frame, [&window] { return window.HasLeft(); });
      return frame;
    });
    window.show();
    const bool connected = RunUntil(
        [&] {
          for (int c = 0; c < kChannels; ++c)
            if (!state.CopyChannel(c)->BoardConnected) return false;
          return true;
        },
        60s);
    if (!connected) {
      std::fprintf(stderr, "start-up failed: the boxes did not all log in\n");
      result = 2;
    } else {
      RunFor(1s);
      kelvane::bench::QueueFullTick(kChannels, TQEV_MONITOR_OFFHOOK, TQEV_DTMF, '5');
      const bool started = RunUntil([&] { return Recording(state) == kChannels; }, 30s);
      RunFor(3500ms);  // longer than the shortest record kept

      app.Reset();
      app.measuring = true;
      const auto t0 = std::chrono::steady_clock::now();
      kelvane::bench::QueueFullTick(kChannels, TQEV_MONITOR_ONHOOK, TQEV_VOXOFF, 0);
      const bool stopped = RunUntil([&] { return Recording(state) == 0; }, 30s);
      const double stop_ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      RunFor(2s);  // the queued notifications and the live view's refreshes
      app.measuring = false;
      std::printf(
          "%s: 960 calls ended at once%s%s; the window's thread was held at most %.1f ms by one "
          "event (main-timer tick %.1f ms, queued call %.1f ms); all stopped after %.0f ms\n",
          on_thread ? "recorder on its own thread" : "recorder ticked by the window",
          started ? "" : " (not all started)", stopped ? "" : " (not all stopped)",
          app.longest_event, app.longest_main_tick, app.longest_queued, stop_ms);
      std::fflush(stdout);
      result = started && stopped ? 0 : 1;
    }
    window.EndSession();
  }
  sim.stop();
  std::error_code ec;
  fs::remove_all(home, ec);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const bool on_thread = argc < 2 || std::strcmp(argv[1], "window") != 0;
  return Run(argc, argv, on_thread);
}
