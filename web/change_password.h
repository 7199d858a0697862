#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "web/login_throttle.h"

namespace kelvane::core {
class CoreState;
class UsersTable;
struct MessageTexts;
}  // namespace kelvane::core

namespace kelvane::platform {
class Clock;
}

namespace kelvane::web {

class WebSessionTable;
struct WebRequest;
struct WebResponse;
struct WebSession;

// The CHANGEPASS page: the header of logged-on pages and the captions of the
// form (action "ModifyPassword", POST, fields old_password, new_password,
// confirm_new_password).
std::string BuildChangePassPage(const core::MessageTexts& texts, const WebSession& session);

// "/ModifyPassword": the web user changes the password of their own account.
class ChangePassword {
 public:
  // `web_db_lock` is the web subsystem's WebDbLock; `sessions` the login's
  // session table.
  ChangePassword(core::CoreState& state, core::UsersTable& users, std::mutex& web_db_lock,
                 WebSessionTable& sessions, const platform::Clock& clock);

  // The form fields old_password, new_password and confirm_new_password of
  // a POST body, each with the blanks around it removed. Two new passwords
  // that differ end it; otherwise the try counts against the account's
  // throttle (as a login against its address's) before any work, and an
  // account with too many wrong old passwords within the window is refused.
  // Then the session's account is read (under WebDbLock for Users.dat), the
  // old password checked as at login, and the new one stored as a hash in
  // place of the Pass that was read. The key derivations run outside every
  // lock. A stored password ends the account's other sessions: the session
  // goes on under a new token, which this reply's cookies carry. The reply
  // is the message page with the outcome and a link back to the form. A
  // request from another site gets 403. Any pool thread.
  void Handle(const WebRequest& request, const WebSession& session, WebResponse& response);

  // How many old passwords have been checked (key derivations).
  std::uint64_t PasswordChecks() const { return password_checks_.load(); }

 private:
  core::CoreState& state_;
  core::UsersTable& users_;
  std::mutex& web_db_lock_;
  WebSessionTable& sessions_;
  LoginThrottle throttle_;
  std::atomic<std::uint64_t> password_checks_{0};
};

}  // namespace kelvane::web
