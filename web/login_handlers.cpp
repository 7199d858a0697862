/*
 * Logs web users on and off. "/logon" and "/login" differ in where the credentials come from, and
 * "/logon" also checks the request's origin; both then meet in LogIn. That function goes through
 * the throttle, the length limit, the account lookup, the password check and the session slot in
 * this order, and only a login that passes them all gets cookies and a redirect. Refuse answers
 * the failures up to the password check, while a lack of session slots has its own page. The
 * database lock is held just around the calls on the users table.
 */
#include "web/login_handlers.h"

#include <optional>

#include "core/accounts/user_rights.h"
#include "core/accounts/users_table.h"
#include "core/config/text_format.h"
#include "core/config/time_texts.h"
#include "core/state/core_state.h"
#include "platform/secrets.h"
#include "web/cross_site.h"
#include "web/login_throttle.h"
#include "web/pages.h"
#include "web/request_dispatcher.h"
#include "web/session_cookies.h"
#include "web/session_table.h"
#include "web/web_request.h"
#include "web/web_session.h"

namespace kelvane::web {
namespace {

using core::TextId;

// A name as the log shows it: an oversized one is cut, never mid-character.
std::string LoggedName(std::string_view name) {
  constexpr std::size_t kShown = 64;
  if (name.size() <= kShown) return std::string(name);
  std::size_t cut = kShown;
  // In UTF-8 a byte of the form 10xxxxxx continues a character. The cut moves back until the first
  // byte left out starts one: with a two-byte character at positions 63 and 64, it goes from 64 to
  // 63 and drops that character whole.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
    --cut;
  return std::string(name.substr(0, cut)) + "...";
}

// The page after a login: the live channel states for users with the view
// right, else the search form.
std::string_view StartPage(const core::AMyUserRights& rights) {
  return rights.ViewRight == 1 ? "/ChannelsState.html" : "/Search.html";
}

}  // namespace

LoginHandlers::LoginHandlers(core::CoreState& state, core::UsersTable& users,
                             std::mutex& web_db_lock, WebSessionTable& sessions,
                             LoginThrottle& throttle)
    : state_(state),
      users_(users),
      web_db_lock_(web_db_lock),
      sessions_(sessions),
      throttle_(throttle) {}

void LoginHandlers::Register(RequestDispatcher& dispatcher) {
  dispatcher.Register(WebAction::Logon,
                      [this](const WebRequest& request, const WebSession*, WebResponse& response) {
                        HandleLogon(request, response);
                      });
  dispatcher.Register(WebAction::Login,
                      [this](const WebRequest& request, const WebSession*, WebResponse& response) {
                        const auto credentials = LoginCredentialsOf(request);
                        // HandleLogin takes the password before the name, while LogIn takes the
                        // name first. All are string views, so the compiler would not notice a
                        // swap.
                        HandleLogin(request, response, credentials.pass, credentials.user);
                      });
  dispatcher.Register(WebAction::Logout, [this](const WebRequest& request,
                                                const WebSession* session, WebResponse& response) {
    // Without a session nothing is done and the response stays as it was.
    if (session) HandleLogout(request, response, *session);
  });
}

void LoginHandlers::HandleLogon(const WebRequest& request, WebResponse& response) {
  // Another site's page must not log its visitor on to an account of its
  // choosing, whose session the visitor's searches would then share.
  if (RefusedAsCrossSite(request, response)) return;
  // The credentials count only in the body of a POST, so that they never
  // stand in a URL that proxies, histories and logs keep.
  const auto user_name = request.FormField("username");
  const auto password = request.FormField("password");
  LogIn(request, response, user_name, password);
}

void LoginHandlers::HandleLogin(const WebRequest& request, WebResponse& response,
                                std::string_view password, std::string_view user_name) {
  LogIn(request, response, user_name, password);
}

void LoginHandlers::HandleLogout(const WebRequest&, WebResponse& response,
                                 const WebSession& session) {
  // A negative slot has nothing to sign out, and a SignOut that returns no name is not logged. The
  // cookies expire and the login page is sent in either case.
  if (session.slot >= 0) {
    if (const auto name =
            sessions_.SignOut(static_cast<std::size_t>(session.slot), session.user_name)) {
      const auto texts = state_.Texts.get();
      state_.logs.LogWebMessage(core::FormatText((*texts)[TextId::WebLogLogout], {*name}),
                                core::kLogAlert);
    }
  }
  ExpireSessionCookies(response);
  response.body = BuildIndexPage(*state_.Texts.get());
}

void LoginHandlers::LogIn(const WebRequest& request, WebResponse& response,
                          std::string_view typed_name, std::string_view typed_password) {
  const auto texts = state_.Texts.get();
  // The trimmed name is the one used from here on, for the lookup, the log and the cookie. Blanks
  // around the password do not count either.
  const std::string name(core::TrimText(typed_name));
  const std::string_view password = core::TrimText(typed_password);

  // Counted before any work: concurrent guesses from one address cannot run
  // more derivations than the throttle allows.
  auto attempt = throttle_.Begin(request.remote_ip);
  if (!attempt) {
    Refuse(request, response, name, (*texts)[TextId::WebLogTooManyFailures]);
    return;
  }
  if (name.size() > kMaxCredentialBytes || password.size() > kMaxCredentialBytes) {
    Refuse(request, response, name, (*texts)[TextId::WebLogCredentialsTooLong]);
    return;
  }

  // Users.dat is read under WebDbLock; the server database's store takes
  // the call-record lock itself.
  const bool in_file = !state_.SystemSettings.get()->DBInfo.ForbidAccessDB;
  std::optional<core::UserRow> row;
  {
    // The lock object starts out unlocked and is locked only for the file case. Its block ends
    // before the password check, so a slow derivation does not keep others from the database.
    std::unique_lock db_lock(web_db_lock_, std::defer_lock);
    if (in_file) db_lock.lock();
    row = users_.FindUserByName(name);
  }
  if (!row) {
    ++password_checks_;
    core::CheckUserPassword(password, NoAccountHash(), state_.password_hash_iterations);
    Refuse(request, response, name, (*texts)[TextId::WebUserNotExists]);
    return;
  }
  ++password_checks_;
  const auto check = core::CheckUserPassword(password, row->Pass, state_.password_hash_iterations);
  if (!check.matches) {
    Refuse(request, response, name, (*texts)[TextId::WebPasswordError]);
    return;
  }
  // Taken back as soon as the password matches, so that a login which then finds no free slot does
  // not count as a failed guess.
  attempt->Succeeded();
  if (!check.rehash.empty()) {
    // The lock was given up during the derivation, so it is taken again for the write. The call
    // passes the stored value the check ran against along with its replacement.
    std::unique_lock db_lock(web_db_lock_, std::defer_lock);
    if (in_file) db_lock.lock();
    users_.ReplaceClearPassword(row->ID, row->Pass, check.rehash);
  }

  const auto rights = core::DecodeUserRights(*row, name, state_.AgentRightsMode.load());
  const auto signed_in = sessions_.SignIn(request.remote_ip, rights);
  // The password was right but no slot was given: the user is told so, and no cookies are set.
  if (!signed_in.Slot) {
    state_.logs.LogWebMessage(core::FormatText((*texts)[TextId::WebLogLogonFail],
                                               {name, (*texts)[TextId::WebReachMaxConn] + " (" +
                                                          request.remote_ip + ")"}),
                              core::kLogWarning);
    response.body =
        BuildMessagePage(*texts, MessageWithLoginLink((*texts)[TextId::WebReachMaxConn],
                                                      (*texts)[TextId::WebReturn], false));
    return;
  }
  SetSessionCookies(response, name, signed_in.Token);
  // The choice follows the rights that SignIn returned, not the ones decoded above.
  response.Redirect(std::string(StartPage(signed_in.Rights)));
  state_.logs.LogWebMessage(core::FormatText((*texts)[TextId::WebLogLogonSucc], {name}),
                            core::kLogAlert);
}

const std::string& LoginHandlers::NoAccountHash() {
  // The hash is made on first use, from a random token that is not kept. call_once makes
  // simultaneous first callers wait for it; afterwards the string never changes, so it can be read
  // without a lock.
  std::call_once(no_account_once_, [this] {
    no_account_hash_ =
        platform::hash_password(platform::random_token(), state_.password_hash_iterations);
  });
  return no_account_hash_;
}

void LoginHandlers::Refuse(const WebRequest& request, WebResponse& response,
                           std::string_view user_name, std::string_view reason) {
  const auto texts = state_.Texts.get();
  // The exact reason and the address go to the log only. The name is shortened there because names
  // over the length limit come through here too.
  const std::string why = std::string(reason) + " (" + request.remote_ip + ")";
  state_.logs.LogWebMessage(
      core::FormatText((*texts)[TextId::WebLogLogonFail], {LoggedName(user_name), why}),
      core::kLogWarning);
  // One text for every refusal: the page never tells whether a name exists.
  response.body = BuildMessagePage(*texts, MessageWithLoginLink((*texts)[TextId::WebLogonFailed],
                                                                (*texts)[TextId::WebReturn], true));
}

}  // namespace kelvane::web
