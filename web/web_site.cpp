/*
 * Builds the login, record and live pages on one dispatcher and one lock, then hands the recorder
 * its server controls.
 */
#include "web/web_site.h"

#include "core/recorder/recorder.h"
#include "core/state/core_state.h"
#include "web/web_access.h"

namespace kelvane::web {

// `login_` must stay declared first: members are built in declaration order, and the other two
// take its sessions.
WebSite::WebSite(core::Recorder& recorder, WebAccess& access, const platform::Clock& clock)
    : login_(recorder.State(), recorder.Users(), access.WebDbLock, clock, access.Dispatcher()),
      records_(recorder.State(), recorder.CallLog(), access.WebDbLock, clock, login_.Sessions(),
               access.Dispatcher()),
      live_(recorder, login_.Users(), access.WebDbLock, clock, login_.Sessions(),
            access.Dispatcher()) {
  // These hooks outlast this object, so `access` must live until the recorder's last call.
  recorder.StartWebServer = [&access] { access.StartWebServer(); };
  recorder.StopWebServer = [&access] { access.StopWebServer(); };
  recorder.SwitchWebServer = [&access](bool enabled, int port) {
    access.SetEnabled(enabled, port);
  };
  recorder.MoveWebServer = [&access](int port) { access.ChangePort(port); };
}

}  // namespace kelvane::web
