#pragma once

#include <mutex>
#include <string>

namespace kelvane::core {
class CoreState;
class UsersTable;
struct MessageTexts;
}  // namespace kelvane::core

namespace kelvane::web {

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
  // `web_db_lock` is the web subsystem's WebDbLock.
  ChangePassword(core::CoreState& state, core::UsersTable& users, std::mutex& web_db_lock);

  // The form fields old_password, new_password and confirm_new_password of
  // a POST body, each with the blanks around it removed. Two new passwords
  // that differ end it; otherwise the session's account is read (under
  // WebDbLock for Users.dat), the old password checked as at login, and the
  // new one stored as a hash in place of the Pass that was read. The key
  // derivations run outside every lock. The reply is the message page with
  // the outcome and a link back to the form; the session, its token and
  // cookies stay. A request from another site gets 403. Any pool thread.
  void Handle(const WebRequest& request, const WebSession& session, WebResponse& response);

 private:
  core::CoreState& state_;
  core::UsersTable& users_;
  std::mutex& web_db_lock_;
};

}  // namespace kelvane::web
