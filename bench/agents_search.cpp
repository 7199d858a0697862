// The agents page's search over 10,000 agents in 20 departments of
// Agents.dat: the core query alone (all agents, and a "contains" condition
// on the name), and the page filling its list from it, with the page shown
// (offscreen) as a window would be.
#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <soci/soci.h>
#include <stdlib.h>

#include "agent_frame.h"
#include "agent_list_model.h"
#include "core/config/home_folder.h"
#include "core/db/agent_table.h"
#include "core/db/small_databases.h"
#include "core/db/sqlite_file.h"
#include "core/recorder/recorder.h"
#include "core/state/core_state.h"
#include "fake_device.h"
#include "fake_live_control.h"
#include "fake_message_link.h"
#include "fake_sound_player.h"
#include "new_edit_agent_form.h"
#include "platform/clock.h"
#include "platform/secrets.h"

namespace {

namespace core = kelvane::core;
namespace desktop = kelvane::desktop;

// One generated database serves all the benchmarks here: File() builds it on first use, inside a
// temporary home with its own state and recorder, and keeps it until the process ends. The core
// benchmark calls SearchAgents on the file directly, while the page benchmark drives the real
// widgets and handles pending events after each search. Both report a row count that can be
// checked against the generated data.
constexpr int kAgents = 10'000;
constexpr int kDepartments = 20;

std::filesystem::path MakeHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelvane-bench-XXXXXX").string();
  return ::mkdtemp(pattern.data());
}

// Members are initialised in the order they are declared, and home comes first because the key
// file, the state and the database path all derive from it.
struct AgentsFile {
  AgentsFile()
      : home(MakeHome()),
        secrets(home / "secret.key"),
        state(home, secrets, kelvane::platform::system_clock()),
        recorder(state, secrets,
                 {std::make_unique<core::testing::FakeDevice>(),
                  std::make_unique<core::testing::FakeMessageLink>(),
                  std::make_unique<core::testing::FakeLiveControl>(),
                  std::make_unique<core::testing::FakeSoundPlayer>()},
                 kelvane::platform::system_clock()) {
    state.InitGlobals();
    std::filesystem::create_directories(file.parent_path());
    if (!core::EnsureAgentsDatabase(file)) std::abort();
    auto db = core::OpenSqliteFile(file);
    // One transaction spares a commit to disk for each of the 10,000 inserts; leaving before the
    // commit would roll all of them back.
    soci::transaction tx(*db);
    for (int d = 1; d <= kDepartments; ++d) {
      const std::string name = "Department " + std::to_string(d);
      *db << "insert into DepartNameTable (DepartmentName, Comment) values (:n, '')",
          soci::use(name);
    }
    // The statement binds these variables by reference, so they must outlive it, and each execute
    // stores the values they hold at that moment.
    std::string id, name, ip, comment;
    long long depart = 0;
    soci::statement st =
        (db->prepare << "insert into AgentTable (AgentID, AgentName, DepartID, IPAddress, "
                        "Comment) values (:id, :name, :depart, :ip, :comment)",
         soci::use(id), soci::use(name), soci::use(depart), soci::use(ip), soci::use(comment));
    for (int i = 0; i < kAgents; ++i) {
      id = std::to_string(100000 + i);
      // 7919 shares no factor with 10,000, so every number from 0 to 9999 appears once but out of
      // order: i = 1 gives 7919 and i = 2 gives 5838.
      name = "Agent " + std::to_string((i * 7919) % kAgents);
      depart = 1 + i % kDepartments;
      ip = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250);
      comment = i % 3 == 0 ? "day shift" : "night shift";
      st.execute(true);
    }
    tx.commit();
  }
  ~AgentsFile() {
    std::error_code ec;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(home, ec);
  }

  std::filesystem::path home;
  kelvane::platform::SecretBox secrets;
  core::CoreState state;
  core::Recorder recorder;  // the page acts through it; its libraries are fakes
  std::filesystem::path file = home / core::kSystemFolder / "Agents.dat";
};

AgentsFile& File() {
  static AgentsFile file;
  return file;
}

void BM_CoreSearch(benchmark::State& bench, bool by_name) {
  core::AgentSearch search;
  // Of the numbers 0 to 9999, 10,000 - 9^4 = 3439 contain a 7, which is the row count to expect.
  if (by_name) search.NameContains = "7";
  std::size_t rows = 0;
  for (auto _ : bench) {
    const auto found = core::SearchAgents(File().file, search);
    if (!found) bench.SkipWithError("search failed");
    rows = found ? found->size() : 0;
    benchmark::DoNotOptimize(rows);
  }
  bench.counters["rows"] = static_cast<double>(rows);
}

void BM_PageSearch(benchmark::State& bench) {
  // Declared before the page that uses it, so it is destroyed after the page.
  desktop::TFormNewEditAgent form(File().state);
  desktop::TMyAgentFrame page(File().recorder, form);
  page.InitFrame();
  page.resize(1000, 700);
  page.show();
  for (auto _ : bench) {
    page.RunSearch();
    QApplication::processEvents();  // the shown list lays itself out
  }
  bench.counters["rows"] = page.Agents().rowCount();
}

BENCHMARK_CAPTURE(BM_CoreSearch, all, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CoreSearch, name_contains, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageSearch)->Unit(benchmark::kMillisecond);

}  // namespace
