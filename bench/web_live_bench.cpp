// The live channel page on a recorder of 960 channels (the tests' fake
// libraries, every monitor column shown): the time to build the page and its
// size, then `clients` browsers refreshing it at once over keep-alive
// connections on 127.0.0.1 for `seconds`, while one thread changes line
// states under ChannelTableLock every 50 ms as the engine does. Prints
// requests per second and latency percentiles.
//
//   web_live_bench [clients=50] [seconds=5] [renders=200]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <stdlib.h>

#include "core/accounts/user_rights.h"
#include "core/accounts/users_table.h"
#include "core/config/column_sets.h"
#include "core/config/home_folder.h"
#include "core/recorder/recorder.h"
#include "core/state/core_state.h"
#include "fake_device.h"
#include "fake_live_control.h"
#include "fake_message_link.h"
#include "fake_sound_player.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "web/live_page.h"
#include "web/request_dispatcher.h"
#include "web/web_live.h"
#include "web/web_login.h"
#include "web/web_server.h"
#include "web/web_session.h"
#include "web_bench_figures.h"

namespace {

namespace core = kelvane::core;
namespace web = kelvane::web;
using Clock = std::chrono::steady_clock;
using kelvane::bench::Ms;
using kelvane::bench::Percentile;

// Builds one CoreState in a temporary home and measures it in two ways: direct LivePage::Build
// calls on the main thread, then page requests through a WebServer. Run owns every object; the
// engine thread and the page code meet at the channel table, and each client thread keeps its own
// latency list. Order matters: the table is filled before the first build, the accounts are saved
// before the logons, and the logons are done before the load clock starts. At the end the clients
// are joined before the engine is told to stop, so line states keep changing under the whole load.
constexpr int kChannels = 960;
// Goes to both the state and the UsersTable in Run, so that the two work with the same count.
constexpr int kHashIterations = 1000;
constexpr int kAccounts = 25;  // two browsers share each account's session

void FillChannels(core::CoreState& state) {
  // Held for the whole fill, so another holder of the lock sees either none of the rows written or
  // all of them.
  std::lock_guard lock(state.ChannelTableLock);
  state.ChannelTable.ChannelCount = kChannels;
  for (int i = 0; i < kChannels; ++i) {
    core::AChanInfo& ch = state.ChannelTable.rows[static_cast<std::size_t>(i)];
    // Stays within 0 to 2, the range the engine thread keeps with its own % 3.
    ch.LineState = i % 3;
    ch.Incoming = i % 4 == 0;
    ch.Rings = i % 5;
    // Too large for a 32-bit int, hence the long long literal; row 5 gets 13800000005.
    ch.CallerID = std::to_string(13800000000LL + i);
    ch.LinePro.LineName = "线路 " + std::to_string(i + 1);
    ch.LinePro.AgentID = std::to_string(1000 + i);
    ch.LinePro.AgentName = "座席 " + std::to_string(i + 1);
    // The angle brackets put markup characters into the text the page has to show; row 0 gets
    // "note <1>".
    ch.LinePro.Comment = "note <" + std::to_string(i + 1) + ">";
    ch.DisplayName = ch.LinePro.LineName;
  }
}

// The "UserName" and "SessionToken" cookies of a login, as one Cookie header.
std::string LogOn(int port, const std::string& name) {
  httplib::Client client("127.0.0.1", port);
  // The name goes into the form body as it is, with no escaping, so it must hold only characters
  // that need none, as "user0" does.
  const auto reply = client.Post("/logon", "username=" + name + "&password=pw",
                                 "application/x-www-form-urlencoded");
  // No reply at all gives an empty string; the status of a reply is not looked at.
  if (!reply) return {};
  std::string cookies;
  for (const auto& [header, value] : reply->headers) {
    if (header != "Set-Cookie") continue;
    if (!cookies.empty()) cookies += "; ";
    // Keeps the name=value pair and drops the attributes: "A=1; Path=/" becomes "A=1". Without a
    // semicolon find returns npos and substr keeps the whole value.
    cookies += value.substr(0, value.find(';'));
  }
  return cookies;
}

}  // namespace

// Returns the exit code for main. The state, server and tables are locals of Run, so they are
// destroyed before main deletes the folder they were given.
int Run(const std::filesystem::path& home, int clients, int seconds, int renders);

int main(int argc, char** argv) {
  // The arguments go by position: to set renders, clients and seconds must be given too.
  const int clients = argc > 1 ? std::atoi(argv[1]) : 50;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 5;
  const int renders = argc > 3 ? std::atoi(argv[3]) : 200;

  std::string pattern =
      (std::filesystem::temp_directory_path() / "kelvane-web-live-bench-XXXXXX").string();
  // mkdtemp overwrites the X characters in place, so it needs a writable string, and pattern names
  // the real folder only after this call.
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path home = pattern;
  int exit_code = Run(home, clients, seconds, renders);
  // With an error_code remove_all reports a failure here instead of throwing, so a leftover folder
  // does not change the exit code.
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return exit_code;
}

int Run(const std::filesystem::path& home, int clients, int seconds, int renders) {
  kelvane::platform::SecretBox secrets(home / "secret.key");
  // The bench's own timings come from steady_clock through the Clock alias, not from this clock.
  kelvane::platform::ManualClock clock(0, std::chrono::system_clock::now());
  core::CoreState state(home / "home", secrets, clock);
  if (state.InitGlobals()) return 1;
  core::Recorder recorder(state, secrets,
                          {std::make_unique<core::testing::FakeDevice>(),
                           std::make_unique<core::testing::FakeMessageLink>(),
                           std::make_unique<core::testing::FakeLiveControl>(),
                           std::make_unique<core::testing::FakeSoundPlayer>()},
                          clock);
  state.password_hash_iterations = kHashIterations;
  state.MonColumnSet.publish(core::DefaultMonColumns());
  FillChannels(state);

  // The page itself.
  web::LivePage page(state, clock);
  web::WebSession session{0, "bench", {true, true}};
  core::AMyUserRights every_channel;
  every_channel.ChannelScope = 1;
  std::size_t bytes = 0;
  std::vector<double> build_ms;
  // Neither the engine thread nor the server runs yet, so these builds do not wait for another
  // thread at ChannelTableLock.
  for (int i = 0; i < renders; ++i) {
    const auto start = Clock::now();
    // Only the size of the last build is kept and printed.
    bytes = page.Build(session, every_channel).size();
    build_ms.push_back(Ms(Clock::now() - start));
  }
  std::printf(
      "live page, %d channels (%d rows shown), %zu columns: %zu bytes; build median "
      "%.3f ms, p99 %.3f ms over %d builds\n",
      kChannels, web::LivePage::kRows, core::AMonColumnsInfo::kSize, bytes,
      Percentile(build_ms, 0.5), Percentile(build_ms, 0.99), renders);

  // Browsers refreshing it.
  core::UsersTable users(
      state.AppDir, [&state] { return state.SystemSettings.get()->DBInfo; }, recorder.CallLog(),
      kHashIterations);
  for (int a = 0; a < kAccounts; ++a) {
    core::UserRow row;
    // Yields user0 to user24, the same names LogOn is called with below.
    row.UserName = "user" + std::to_string(a);
    row.ViewRight = "yes";
    row.SearchRight = "all";
    if (users.SaveUser(row, "pw") != core::UsersTable::Write::kDone) {
      std::printf("the accounts could not be stored\n");
      return 1;
    }
  }
  // One mutex handed to both WebLogin and WebLive. It is declared before them because locals are
  // destroyed in reverse order, so it outlives both.
  std::mutex web_db_lock;
  web::RequestDispatcher dispatcher(state.Texts, state.AppDir / core::kSystemFolder);
  web::WebLogin login(state, users, web_db_lock, clock, dispatcher);
  web::WebLive live(recorder, login.Users(), web_db_lock, clock, login.Sessions(), dispatcher);
  // Declared after the dispatcher and the page objects, so on an early return it is destroyed
  // before them.
  web::WebServer server(dispatcher);
  std::string reason;
  // Port 0 lets the system pick a free port, which Port() then gives for the clients.
  if (!server.Start("127.0.0.1", 0, reason)) {
    std::printf("the server did not start: %s\n", reason.c_str());
    return 1;
  }
  const int port = server.Port();
  std::vector<std::string> cookies;
  for (int a = 0; a < kAccounts; ++a)
    cookies.push_back(LogOn(port, "user" + std::to_string(a)));

  std::atomic<bool> running{true};
  std::thread engine([&state, &running] {
    int turn = 0;
    while (running.load()) {
      {
        // The inner block releases the lock before the sleep; held through it, the lock would keep
        // other users of the table waiting 50 ms a turn.
        std::lock_guard lock(state.ChannelTableLock);
        // Each turn takes every seventh row from a moving start: turn 0 changes rows 0, 7, 14 up
        // to 959, turn 1 starts at row 1. Seven turns, about 350 ms, reach each row once.
        for (int i = turn % 7; i < kChannels; i += 7) {
          core::AChanInfo& ch = state.ChannelTable.rows[static_cast<std::size_t>(i)];
          ch.LineState = (ch.LineState + 1) % 3;
        }
      }
      ++turn;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });

  // Sized before the threads start, so the outer vector never moves and each thread can fill its
  // own element without a lock.
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  // One deadline for all clients, checked only between requests. A request under way at that
  // moment is finished, so the run can last longer than `seconds`.
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  const auto load_start = Clock::now();
  for (int c = 0; c < clients; ++c) {
    // c is copied because the loop goes on changing it; the rest is captured by reference and
    // stays alive until the joins below.
    threads.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      const httplib::Headers headers = {
          {"Cookie", cookies[static_cast<std::size_t>(c % kAccounts)]}};
      auto& mine = latencies[static_cast<std::size_t>(c)];
      while (Clock::now() < end) {
        const auto start = Clock::now();
        const auto reply = client.Get("/channelsstate.html", headers);
        // A 200 without "chanpic" in its body counts as failed too, so another page cannot pass
        // for the live page.
        if (!reply || reply->status != 200 || reply->body.find("chanpic") == std::string::npos) {
          ++failures;
          // A failed request adds no latency, so the percentiles and the requests per second cover
          // good pages only.
          continue;
        }
        mine.push_back(Ms(Clock::now() - start));
      }
    });
  }
  for (auto& t : threads)
    t.join();
  // Taken after the joins, so the rate is divided by the real duration, including the last
  // requests.
  const double elapsed = std::chrono::duration<double>(Clock::now() - load_start).count();
  // The engine sees the flag after its current sleep, so the join can take about 50 ms.
  running = false;
  engine.join();
  server.Stop();

  // The client threads have ended, so their lists are read without a lock.
  std::vector<double> all;
  for (const auto& mine : latencies)
    all.insert(all.end(), mine.begin(), mine.end());
  std::printf(
      "%d browsers refreshing for %.1f s: %zu pages, %.0f requests/s, %d failed; "
      "latency median %.2f ms, p99 %.2f ms, max %.2f ms\n",
      clients, elapsed, all.size(), static_cast<double>(all.size()) / elapsed, failures.load(),
      Percentile(all, 0.5), Percentile(all, 0.99), Percentile(all, 1.0));
  return 0;
}
