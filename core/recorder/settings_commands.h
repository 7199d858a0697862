#pragma once

#include <functional>

namespace kelvane::core {

class CallLogDb;
struct EngineContext;
struct SettingsWritePlan;

// How the settings reach the web server: switched on at a port or off, or
// moved to a new port while it serves. Empty functions: no web server.
struct WebServerSwitch {
  std::function<void(bool enabled, int port)> set_enabled;
  std::function<void(int port)> change_port;
};

// Applies a save of the settings dialog once system.ini holds it, in the
// save's order: the edited lists under their locks (and the search roots
// scanned again when they changed), the backup flags of every call record
// cleared in the database configured until now (and logged), the message
// servers stopped and started on their new addresses, the settings
// published with every channel's start mode, the web server switched, and
// the shared database connection closed so that its next use connects with
// the new settings.
void ApplySavedSettings(EngineContext& ctx, CallLogDb& db, const SettingsWritePlan& plan,
                        const WebServerSwitch& web);

}  // namespace kelvane::core
