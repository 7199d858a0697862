#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace kelvane::core {
class CoreState;
class UsersTable;
}  // namespace kelvane::core

namespace kelvane::web {

class LoginThrottle;
class RequestDispatcher;
class WebSessionTable;
struct WebRequest;
struct WebResponse;
struct WebSession;

// The login and logout actions of the web users.
//
// A login reads the account under WebDbLock when the accounts live in
// Users.dat (on the server database the store takes its own lock), checks
// the password outside every lock (the key derivation takes long), decodes
// the rights and signs in: the same name always shares one slot and token.
// Missing accounts and wrong passwords give the same failure page after the
// same work (a missing account is checked against a hash of no account), so
// neither the pages nor their timing tell which names exist; the web log gets the name, the reason
// and the address, never the password. Each login counts against its
// address's throttle before any database or derivation work (a right
// password takes it back); an address with too many recent failures, and a
// name or password over kMaxCredentialBytes, is refused before that work. A
// "/logon" from another site's page is refused (403). Any pool thread.
class LoginHandlers {
 public:
  static constexpr std::size_t kMaxCredentialBytes = 1024;

  // `web_db_lock` is the web subsystem's WebDbLock.
  LoginHandlers(core::CoreState& state, core::UsersTable& users, std::mutex& web_db_lock,
                WebSessionTable& sessions, LoginThrottle& throttle);

  // "/logon", "/login" and "/logout.html".
  void Register(RequestDispatcher& dispatcher);

  // "/logon": the form fields "username" and "password" of a POST body.
  void HandleLogon(const WebRequest& request, WebResponse& response);
  // "/login": the values of "user=" and "pass=" of the first two parameters.
  void HandleLogin(const WebRequest& request, WebResponse& response, std::string_view password,
                   std::string_view user_name);
  // "/logout.html": resets the session's slot, expires both cookies and
  // answers the login page.
  void HandleLogout(const WebRequest& request, WebResponse& response, const WebSession& session);

  // How many password checks (key derivations) have run.
  std::uint64_t PasswordChecks() const { return password_checks_.load(); }

 private:
  void LogIn(const WebRequest& request, WebResponse& response, std::string_view user_name,
             std::string_view password);
  const std::string& NoAccountHash();
  void Refuse(const WebRequest& request, WebResponse& response, std::string_view user_name,
              std::string_view reason);

  core::CoreState& state_;
  core::UsersTable& users_;
  std::mutex& web_db_lock_;
  WebSessionTable& sessions_;
  LoginThrottle& throttle_;
  std::atomic<std::uint64_t> password_checks_{0};
  std::once_flag no_account_once_;
  std::string no_account_hash_;
};

}  // namespace kelvane::web
