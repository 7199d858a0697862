// A server outage while calls run: a private MariaDB server (its own, so
// that no other test loses its server) is stopped during four calls and
// started again after they ended and the filing layer was restarted.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <soci/soci.h>

#include "core/db/call_log_db.h"
#include "core/db/call_log_db_store.h"
#include "core/engine/device_startup.h"
#include "core/engine/engine_context.h"
#include "core/engine/recording_start.h"
#include "core/state/core_state.h"
#include "engine_fixture.h"
#include "fake_device.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "test_backends.h"

namespace kelvane::core {
namespace {

// Runs the server script with the given action, waits for it to end and returns true only for exit
// status 0. Standard output is dropped, while error output still reaches the test log.
bool Server(const char* action) {
  const std::string command = std::string(KELVANE_MARIADB_SCRIPT) + " " + action + " '" +
                              KELVANE_MARIADB_INFO + "' >/dev/null";
  return std::system(command.c_str()) == 0;
}

TEST(PendingCallsMariaDb, CallsThatEndDuringAnOutageArriveOnceAfterARestart) {
  const auto backend = test::MakeMariaDbBackend();
  ASSERT_TRUE(backend);
  const DbSettings settings = backend->Settings();
  platform::ManualClock clock{0, testing::LocalTime(2024, 5, 6, 7, 8, 9)};
  platform::SecretBox secrets(backend->home() / "secret.key");
  CoreState state(backend->home(), secrets, clock);
  ASSERT_FALSE(state.InitGlobals());
  testing::FakeDevice device;
  device.channels = 4;
  device.board_names = {"127.0.0.1"};
  device.board_channels = {4};
  std::unique_ptr<CallLogDb> db;
  std::unique_ptr<CallLogDbStore> store;
  // Made afresh on the same home folder, as a restarted program makes it.
  const auto start_filing_layer = [&] {
    // The store goes first because it was built on *db, which the next assignment destroys.
    store.reset();
    db = std::make_unique<CallLogDb>(
        backend->home(), [&settings] { return settings; }, secrets, [](int, std::string_view) {});
    store = std::make_unique<CallLogDbStore>(*db);
  };
  start_filing_layer();
  {
    // The context is given *store, so its scope ends before start_filing_layer replaces that
    // store.
    EngineContext ctx{state, device, *store, clock, platform::disk_space};
    InitDevices(ctx, {});
    for (int c = 0; c < 4; ++c)
      ASSERT_EQ(StartRecording(ctx, c), StartResult::kStarted);
    clock.advance(10000);
    // The server stops while all four recordings run, so their records are filed without a server
    // and have to wait.
    ASSERT_TRUE(Server("halt"));
    StopAllRecordings(ctx);
  }
  EXPECT_EQ(store->Waiting(), 4);

  start_filing_layer();
  // A fresh store finds the same four records, so they were kept under the home folder and not
  // just in memory.
  EXPECT_EQ(store->Waiting(), 4);
  ASSERT_TRUE(Server("resume"));
  // Retries for at most 30 seconds of real time; the manual clock would never reach a deadline, as
  // nothing advances it here.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (store->Waiting() > 0 && std::chrono::steady_clock::now() < deadline) {
    if (store->StorePending() == 0) std::this_thread::yield();
  }
  EXPECT_EQ(store->Waiting(), 0);

  auto direct = backend->Direct();
  std::vector<int> chans;
  // A record stored twice would give its SeqID and Chan group a count of 2, and a lost one would
  // be missing from chans. Device channels 0 to 3 appear in the table as 1 to 4.
  soci::rowset<soci::row> rows =
      direct->prepare << "select Chan, count(*) as n from CallLogTable group by SeqID, Chan "
                         "order by Chan";
  for (const soci::row& row : rows) {
    chans.push_back(row.get<int>(0));
    EXPECT_EQ(row.get<long long>(1), 1);
  }
  EXPECT_EQ(chans, (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace kelvane::core
