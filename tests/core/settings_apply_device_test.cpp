// A saved port change reaching the message server library: its TCP listener
// moves to the new port on 127.0.0.1, where a peer then connects.
#include <chrono>
#include <string_view>

#include <gtest/gtest.h>

#include "core/config/settings_save.h"
#include "core/db/call_log_db.h"
#include "core/devices/tavolink_device.h"
#include "core/engine/engine_context.h"
#include "core/recorder/settings_commands.h"
#include "core/state/core_state.h"
#include "engine_fixture.h"
#include "loopback.h"
#include "memory_call_log_store.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "platform/tcp_socket.h"
#include "temp_home.h"

namespace kelvane::core {
namespace {

constexpr int kDeadlineMs = 5000;

// Port 0 makes the system choose. The probe closes on return, so the caller can bind the number it
// gets.
std::uint16_t FreePort() {
  platform::TcpListener probe;
  EXPECT_FALSE(probe.listen({kLoopback, 0}));
  return probe.local_endpoint().port;
}

// Whether a peer gets a connection on `port` within the deadline (`want`)
// or keeps being refused until it ends (`!want`).
bool ConnectsWithin(std::uint16_t port, bool want) {
  // Returns at the first attempt whose outcome matches want, so an expected result costs little
  // time and only an unexpected one uses up the deadline. The result is always the last attempt's
  // outcome, whichever way want points.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
  bool connected = false;
  do {
    // A fresh stream for each attempt, closed again before the next one.
    platform::TcpStream peer;
    connected = !peer.connect({kLoopback, port}, 200);
    if (connected == want) return connected;
  } while (std::chrono::steady_clock::now() < deadline);
  return connected;
}

TEST(SettingsApplyDeviceTest, ANewTcpPortMovesTheListener) {
  testing::TempHome home;
  platform::ManualClock clock(1000, testing::LocalTime(2024, 5, 6, 7, 8, 9));
  platform::SecretBox secrets(home.path() / "secret.key");
  CoreState state(home.path(), secrets, clock);
  state.InitGlobals();
  TavolinkDevice device;
  testing::MemoryCallLogStore store;
  EngineContext ctx{state, device, store, clock};
  // The settings are fetched through the callback when the database asks for them. It holds a
  // reference to state, so state must outlive db.
  CallLogDb db(
      home.path(), [&state] { return state.SystemSettings.get()->DBInfo; }, secrets,
      [](int, std::string_view) {});

  const std::uint16_t old_port = FreePort();
  const std::uint16_t new_port = FreePort();
  // The state has to describe the listener that is about to run, because the plan is worked out by
  // comparing the edit with it.
  state.SystemSettings.update([old_port](Settings& s) {
    s.TcpMsgServer.RunEnable = true;
    s.TcpMsgServer.LocalIP = "127.0.0.1";
    s.TcpMsgServer.LocalPort = old_port;
  });
  ASSERT_EQ(device.init_message_server(), 0);
  ASSERT_EQ(device.start_tcp_server("127.0.0.1", old_port), 0);
  // Shows that the old port really was open, without which its refusal at the end would prove
  // nothing.
  ASSERT_TRUE(ConnectsWithin(old_port, true));

  SettingsEdit edit;
  // Starts from a full copy, so the port is the only difference the plan can find.
  edit.values = *state.SystemSettings.get();
  edit.values.TcpMsgServer.LocalPort = new_port;
  const SettingsWritePlan plan = PlanSettingsWrite(*state.SystemSettings.get(), edit);
  ASSERT_TRUE(plan.tcp_server_changed);
  // Nothing is written to system.ini here; applying the plan moves the listener and updates the
  // state.
  ApplySavedSettings(ctx, db, plan, {});

  EXPECT_TRUE(ConnectsWithin(new_port, true));
  EXPECT_FALSE(ConnectsWithin(old_port, false));
  EXPECT_EQ(state.SystemSettings.get()->TcpMsgServer.LocalPort, new_port);
  // The server is stopped before the library is released, the reverse of the start.
  device.stop_tcp_server(1);
  device.release_message_server();
}

}  // namespace
}  // namespace kelvane::core
