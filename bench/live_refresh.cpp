// The live view's 300 ms pass over 960 channels: every row rebuilt and
// compared, the changed cells reported to the model. "changing" moves the
// clock by a second per pass, so that every off-hook channel's duration
// changes; "unchanged" passes over a still table and must report nothing
// (the counter model_updates stays 0). The "_view" runs have a shown detail
// view on the model (offscreen), which takes the updates as a window would.
#include <QListView>
#include <QSignalSpy>
#include <QTreeView>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "channel_list_model.h"
#include "channel_refresh.h"
#include "core/config/column_sets.h"
#include "core/devices/live_control.h"
#include "core/recorder/recorder.h"
#include "core/state/core_state.h"
#include "fake_device.h"
#include "fake_message_link.h"
#include "fake_sound_player.h"
#include "platform/clock.h"
#include "platform/secrets.h"

namespace {

namespace core = kelvane::core;
namespace desktop = kelvane::desktop;
using namespace std::chrono_literals;

// Fills a Table with 960 off-hook, recording channels on fake devices, then times ChannelRefresher
// passes from its recorder into its ChannelListModel. BM_RefreshPass builds a new Table per run,
// fills the model with one untimed pass and only then starts counting dataChanged signals. The
// manual clock is shared by state, recorder and passes, and the timed loop moves it in the
// changing runs alone.
constexpr int kChannels = 960;
constexpr int kChannelsPerBox = 10;

// Every read answers at once, as the library's table read does.
class StillLive final : public core::LiveControl {
 public:
  // Values 0 to 6 differ between neighbouring rows but stay the same for a channel, so a repeated
  // read by itself changes no cell.
  std::optional<int> ChannelParam(int channel, int) override { return channel % 7; }
  int StartListening(int) override { return 0; }
  int StopListening() override { return 0; }
  int StartTalking(int) override { return 0; }
  int StopTalking() override { return 0; }
};

core::DeviceLibraries StillLibraries() {
  return {std::make_unique<core::testing::FakeDevice>(),
          std::make_unique<core::testing::FakeMessageLink>(), std::make_unique<StillLive>(),
          std::make_unique<core::testing::FakeSoundPlayer>()};
}

struct Table {
  Table()
      : home(MakeHome()),
        secrets(home / "secret.key"),
        clock(0, std::chrono::system_clock::time_point(1'700'000'000s)),
        state(home, secrets, clock),
        recorder(state, secrets, StillLibraries(), clock) {
    state.InitGlobals();
    state.ChannelTable.ChannelCount = kChannels;
    state.BoardTable.BoardCount = kChannels / kChannelsPerBox;
    for (int i = 0; i < kChannels; ++i) {
      state.UpdateChannel(i, [this, i](core::AChanInfo& ch) {
        ch.Opened = true;
        ch.BoardIndex = i / kChannelsPerBox;
        ch.BoardName = "127.0." + std::to_string(i / kChannelsPerBox) + ".1";
        ch.BoardConnected = true;
        ch.DisplayName = "Line " + std::to_string(i + 1);
        ch.LinePro.LineName = ch.DisplayName;
        ch.LinePro.AgentID = std::to_string(1000 + i);
        ch.LinePro.AgentName = "Agent " + std::to_string(i);
        ch.LinePro.Comment = "Sales floor";
        ch.StartMode = core::start_mode::kVoltage;
        ch.LineState = core::line_state::kOffHook;
        ch.Incoming = i % 2 == 0;
        ch.Rings = 2;
        ch.CallerID = "0123456789";
        // Every line went off-hook 42 s before the clock's start: the filling pass sees 42 s, the
        // first changing pass 43 s, the next 44 s.
        ch.OffHookTime = clock.now() - 42s;
        ch.RecState = core::rec_state::kRecording;
        ch.RecStartTime = ch.OffHookTime;
      });
    }
    model.Reset(kChannels, Columns());
  }
  ~Table() {
    // With the error code, a folder that cannot be removed is ignored; an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }

  // Static, because it runs in the initialiser list before any member exists.
  static std::filesystem::path MakeHome() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvane-bench-XXXXXX").string();
    // mkdtemp writes the unique name into pattern itself and returns that buffer; the path copies
    // it before pattern goes away.
    return ::mkdtemp(pattern.data());
  }
  std::vector<desktop::ChannelListModel::Column> Columns() {
    std::vector<desktop::ChannelListModel::Column> columns;
    for (const core::AColumnInfo& c : state.MonColumnSet.get()->ShownColumns())
      columns.push_back({c.Id, QString::fromStdString(c.Caption), c.Width, Qt::AlignLeft});
    return columns;
  }

  // Members are built in this order and destroyed in reverse. The secrets and state need home, the
  // state also secrets and clock, and the recorder the state, so a reordering would hand out
  // members that are not built yet.
  std::filesystem::path home;
  kelvane::platform::SecretBox secrets;
  kelvane::platform::ManualClock clock;
  core::CoreState state;
  core::Recorder recorder;
  desktop::ChannelListModel model;
};

void BM_RefreshPass(benchmark::State& bench, bool changing, bool with_view) {
  // Declared before the views and the refresher, which refer to its model and recorder, so that it
  // is destroyed after them.
  Table table;
  std::unique_ptr<QTreeView> view;
  std::unique_ptr<QListView> icons;  // the other view of the page, hidden
  if (with_view) {
    icons = std::make_unique<QListView>();
    // The list view is never shown, but setModel connects it to the model, so its handling of each
    // update is part of the timed pass.
    icons->setModel(&table.model);
    icons->setViewMode(QListView::IconMode);
    icons->setUniformItemSizes(true);
    view = std::make_unique<QTreeView>();
    view->setModel(&table.model);
    // Lets the view measure one row and use that height for all 960.
    view->setUniformRowHeights(true);
    view->setRootIsDecorated(false);
    view->resize(1200, 800);
    view->show();
  }
  desktop::ChannelRefresher refresher(table.recorder);
  refresher.Pass(table.model, table.clock.now());  // fills every row
  QSignalSpy updates(&table.model, &QAbstractItemModel::dataChanged);
  for (auto _ : bench) {
    if (changing) table.clock.set_now(table.clock.now() + 1s);
    benchmark::DoNotOptimize(refresher.Pass(table.model, table.clock.now()));
  }
  // Counts signals, not cells: one dataChanged that covers a range of cells adds one.
  bench.counters["model_updates_per_pass"] =
      static_cast<double>(updates.count()) / static_cast<double>(bench.iterations());
  bench.counters["model_updates"] = static_cast<double>(updates.count());
}

// The two flags are changing and with_view, in that order.
BENCHMARK_CAPTURE(BM_RefreshPass, changing, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RefreshPass, unchanged, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RefreshPass, changing_view, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RefreshPass, unchanged_view, false, true)->Unit(benchmark::kMillisecond);

}  // namespace
