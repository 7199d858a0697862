#pragma once

#include <mutex>

#include "core/accounts/account_changes.h"
#include "web/login_handlers.h"
#include "web/login_throttle.h"
#include "web/session_cookie_lookup.h"
#include "web/session_table.h"

namespace kelvane::core {
class CoreState;
class UsersTable;
}  // namespace kelvane::core

namespace kelvane::platform {
class Clock;
}

namespace kelvane::web {

class RequestDispatcher;

// The web users' login as one piece: the session table, the failed-login
// throttle, the login and logout actions and the session check, registered
// with the dispatcher at construction, on the accounts of `users`. The
// sessions of an account end when it is deleted or edited, and those of its
// other browsers when its holder changes its password, whoever changes it
// through `users`. It must outlive every request the server runs: make it
// before the server starts and end it after the server has stopped.
class WebLogin {
 public:
  // `web_db_lock` is the web subsystem's WebDbLock; `users` outlives this.
  WebLogin(core::CoreState& state, core::UsersTable& users, std::mutex& web_db_lock,
           const platform::Clock& clock, RequestDispatcher& dispatcher);
  WebLogin(const WebLogin&) = delete;
  WebLogin& operator=(const WebLogin&) = delete;

  WebSessionTable& Sessions() { return sessions_; }
  // The accounts store that the login reads.
  core::UsersTable& Users() { return users_; }
  const LoginHandlers& Handlers() const { return handlers_; }

 private:
  core::UsersTable& users_;
  WebSessionTable sessions_;
  LoginThrottle throttle_;
  SessionCookieLookup lookup_;
  LoginHandlers handlers_;
  // Last, so that it ends first: no change is told to a table that is gone.
  core::AccountChanges::Subscription account_changes_;
};

}  // namespace kelvane::web
