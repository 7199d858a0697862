#include "web/web_login.h"

#include "core/accounts/users_table.h"
#include "core/state/core_state.h"
#include "web/request_dispatcher.h"

namespace kelvane::web {

WebLogin::WebLogin(core::CoreState& state, core::UsersTable& users, std::mutex& web_db_lock,
                   const platform::Clock& clock, RequestDispatcher& dispatcher)
    : users_(users),
      sessions_(clock),
      throttle_(clock),
      lookup_(sessions_),
      handlers_(state, users_, web_db_lock, sessions_, throttle_) {
  dispatcher.SetSessionLookup(&lookup_);
  handlers_.Register(dispatcher);
  account_changes_ = users_.Changes().Listen([this](const core::AccountChange& change) {
    // A new password ends the other browsers' sessions: the slot keeps its
    // search under a new token, which the browser that changed it is given.
    if (change.kind == core::AccountChange::Kind::kPasswordChanged)
      sessions_.RenewToken(change.UserName);
    else
      sessions_.EndSessionsOf(change.UserName);
  });
}

}  // namespace kelvane::web
