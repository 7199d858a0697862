#pragma once

#include <functional>

namespace kelvane::core {

class CallLogDb;
class CoreState;
struct EngineContext;
struct SettingsWritePlan;

// How the settings reach the web server: switched on at a port or off, or
// moved to a new port while it serves. Empty functions: no web server.
struct WebServerSwitch {
  std::function<void(bool enabled, int port)> set_enabled;
  std::function<void(int port)> change_port;
};

// Before a save that empties the last-backup date writes anything: clears
// the backup flag of every call record in the database configured until
// now and logs it (level 2). When the database refuses, the failure is
// logged (level 4), the plan keeps the old date (the key and the settings),
// so that the flags can be cleared at a later save, and false is returned.
// True when the plan clears nothing or the flags are cleared.
bool ClearBackupFlagsFirst(CoreState& state, CallLogDb& db, SettingsWritePlan& plan);

// Applies a save of the settings dialog once system.ini holds it, in the
// save's order: the edited lists under their locks (and the search roots
// scanned again when they changed), the message servers stopped and started
// on their new addresses, the settings published with every channel's start
// mode, the web server switched, and the shared database connection closed
// so that its next use connects with the new settings.
void ApplySavedSettings(EngineContext& ctx, CallLogDb& db, const SettingsWritePlan& plan,
                        const WebServerSwitch& web);

}  // namespace kelvane::core
