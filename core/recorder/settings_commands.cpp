/*
 * Carries a settings save over to the running recorder in two steps around the writing of the
 * file. ClearBackupFlagsFirst runs before it and may change the plan, so that the file and the
 * published settings agree with what the database accepted. ApplySavedSettings runs after it and
 * touches only the parts the plan marks as changed, apart from publishing the settings and closing
 * the database connection, which happen on every save.
 */
#include "core/recorder/settings_commands.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/config/settings_save.h"
#include "core/db/call_log_db.h"
#include "core/devices/device.h"
#include "core/engine/engine_context.h"
#include "core/recorder/line_commands.h"
#include "core/state/core_state.h"

namespace kelvane::core {
namespace {

// An unset `edited` leaves the list alone, while a set but empty one clears it.
void Refill(std::mutex& lock, std::vector<std::string>& list,
            const std::optional<std::vector<std::string>>& edited) {
  if (!edited) return;
  std::lock_guard guard(lock);
  list = *edited;
}

// The stop and start calls of one message server, so that RestartServer serves both UDP and TCP.
struct ServerCalls {
  std::function<int(int)> stop;
  std::function<int(const std::string&, int)> start;
};

// A changed server stops when it ran and starts again when it is on; the
// library reports a failed start through its own events.
void RestartServer(bool was_running, bool enable, const std::string& address, int port,
                   const ServerCalls& calls) {
  if (was_running) calls.stop(1);
  if (enable) calls.start(address, port);
}

}  // namespace

bool ClearBackupFlagsFirst(CoreState& state, CallLogDb& db, SettingsWritePlan& plan) {
  if (!plan.backup_flags_cleared) return true;
  const auto texts = state.Texts.get();
  if (db.SetCallLogFlags(true, 0, true, 0) == 0) {
    state.logs.LogMessage((*texts)[TextId::LogClearBackupFlag], kLogAlert);
    return true;
  }
  state.logs.LogMessage((*texts)[TextId::LogClearBackupFlagFail], kLogError);
  // The old date goes back into both copies in the plan: the entries hold the keys for the file,
  // and the settings are what is published later. Changing only one would make memory and file
  // disagree.
  const std::string kept = state.SystemSettings.get()->BackupInfo.LastBackupDate;
  for (platform::IniFile::Entry& entry : plan.entries)
    if (entry.section == "BackupInfo" && entry.key == "LastBackupDate") entry.value = kept;
  plan.settings.BackupInfo.LastBackupDate = kept;
  plan.backup_flags_cleared = false;
  return false;
}

void ApplySavedSettings(EngineContext& ctx, CallLogDb& db, const SettingsWritePlan& plan,
                        const WebServerSwitch& web) {
  CoreState& state = ctx.state;
  // Read before ApplySettings publishes the new values, since its RunEnable flags tell whether
  // each message server has to be stopped first.
  const auto old = state.SystemSettings.get();
  const Settings& now = plan.settings;

  Refill(state.FindDirsLock, state.FindDirs, plan.FindDirs);
  if (plan.search_roots_changed) state.ExtraSearchStale = true;
  Refill(state.RecordDirsLock, state.RecordDirs, plan.RecordDirs);

  Device& device = ctx.device;
  if (plan.udp_server_changed) {
    RestartServer(
        old->MsgServer.RunEnable, now.MsgServer.RunEnable, now.MsgServer.LocalIP,
        now.MsgServer.LocalPort,
        {[&device](int wait) { return device.stop_udp_server(wait); },
         [&device](const std::string& ip, int port) { return device.start_udp_server(ip, port); }});
  }
  if (plan.tcp_server_changed) {
    RestartServer(
        old->TcpMsgServer.RunEnable, now.TcpMsgServer.RunEnable, now.TcpMsgServer.LocalIP,
        now.TcpMsgServer.LocalPort,
        {[&device](int wait) { return device.stop_tcp_server(wait); },
         [&device](const std::string& ip, int port) { return device.start_tcp_server(ip, port); }});
  }

  Refill(state.ForbiddenNumbersLock, state.ForbiddenNumbers, plan.ForbiddenNumbers);
  ApplySettings(state, now);

  // Switching on already passes the port, so a port change in the same save needs no second call.
  // A port changed while the server stays off is only kept in the settings.
  if (plan.web_enable_changed) {
    if (web.set_enabled) web.set_enabled(now.WebAccessInfo.RunEnable, now.WebAccessInfo.RunPort);
  } else if (plan.web_port_changed && now.WebAccessInfo.RunEnable) {
    if (web.change_port) web.change_port(now.WebAccessInfo.RunPort);
  }

  // Comes after ApplySettings; closed earlier, the connection could be opened again with the old
  // settings.
  db.Close();
}

}  // namespace kelvane::core
