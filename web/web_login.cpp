#include "web/web_login.h"

#include "core/state/core_state.h"
#include "web/request_dispatcher.h"

namespace kelvane::web {

WebLogin::WebLogin(core::CoreState& state, core::CallLogDb& call_log, std::mutex& web_db_lock,
                   const platform::Clock& clock, RequestDispatcher& dispatcher)
    : users_(
          state.AppDir, [&state] { return state.SystemSettings.get()->DBInfo; }, call_log),
      sessions_(clock),
      throttle_(clock),
      lookup_(sessions_),
      handlers_(state, users_, web_db_lock, sessions_, throttle_) {
  dispatcher.SetSessionLookup(&lookup_);
  handlers_.Register(dispatcher);
}

}  // namespace kelvane::web
