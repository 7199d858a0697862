#include "web/change_password.h"

#include <optional>
#include <string_view>

#include "core/accounts/user_row.h"
#include "core/accounts/users_table.h"
#include "core/config/logs.h"
#include "core/config/message_texts.h"
#include "core/config/text_format.h"
#include "core/config/time_texts.h"
#include "core/state/core_state.h"
#include "platform/secrets.h"
#include "web/cross_site.h"
#include "web/page_template.h"
#include "web/pages.h"
#include "web/session_cookies.h"
#include "web/session_table.h"
#include "web/template_filler.h"
#include "web/web_request.h"
#include "web/web_session.h"

namespace kelvane::web {
namespace {

using core::TextId;

// The outcome as the message page shows it, with the way back to the form.
// The throttle's key of an account: its name as the session table compares it.
std::string AsciiLower(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string Outcome(const core::MessageTexts& texts, TextId text) {
  std::string message = texts[text];
  message += " <br /><a href=\"ModifyPass.html\">";
  message += texts[TextId::WebReturn];
  message += "</a>";
  return BuildMessagePage(texts, message);
}

}  // namespace

std::string BuildChangePassPage(const core::MessageTexts& texts, const WebSession& session) {
  TemplateFiller page(TemplateText(PageTemplate::ChangePass));
  page.FillCommon(texts)
      .FillHeader(texts, session, HeaderLinks::ChangePass)
      .Fill("OLD_PASSWORD", texts[TextId::WebOldPassword])
      .Fill("NEW_PASSWORD", texts[TextId::WebNewPassword])
      .Fill("NEW_PASSWORD_AGAIN", texts[TextId::WebConfirmNewPassword])
      .Fill("MODIFY", texts[TextId::WebOK]);
  return std::move(page).Take();
}

ChangePassword::ChangePassword(core::CoreState& state, core::UsersTable& users,
                               std::mutex& web_db_lock, WebSessionTable& sessions,
                               const platform::Clock& clock)
    : state_(state),
      users_(users),
      web_db_lock_(web_db_lock),
      sessions_(sessions),
      throttle_(clock) {}

void ChangePassword::Handle(const WebRequest& request, const WebSession& session,
                            WebResponse& response) {
  if (RefusedAsCrossSite(request, response)) return;
  const auto texts = state_.Texts.get();
  const auto log = [&](TextId text) {
    state_.logs.LogWebMessage(core::FormatText((*texts)[text], {session.user_name}),
                              core::kLogInformation);
  };
  // The passwords count only in the body of a POST, never in a URL.
  const std::string old_password(core::TrimText(request.FormField("old_password")));
  const std::string new_password(core::TrimText(request.FormField("new_password")));
  const std::string confirmation(core::TrimText(request.FormField("confirm_new_password")));
  if (new_password != confirmation) {
    log(TextId::WebLogModifyPWFail);
    response.body = Outcome(*texts, TextId::WebPasswordNotMatch);
    return;
  }
  // Counted before any work, by account: whoever holds a session cannot
  // guess its old password faster than a login could.
  auto attempt = throttle_.Begin(AsciiLower(session.user_name));
  if (!attempt) {
    log(TextId::WebLogModifyPWFail);
    response.body = Outcome(*texts, TextId::WebTooManyTries);
    return;
  }

  // Users.dat is used under WebDbLock; the server database's store takes
  // the call-record lock itself.
  const bool in_file = !state_.SystemSettings.get()->DBInfo.ForbidAccessDB;
  std::optional<core::UserRow> row;
  {
    std::unique_lock db_lock(web_db_lock_, std::defer_lock);
    if (in_file) db_lock.lock();
    row = users_.FindUserByName(session.user_name);
  }
  if (!row) {
    log(TextId::WebLogModifyPWFail);
    response.body = Outcome(*texts, TextId::WebUserNotExists);
    return;
  }
  const int iterations = state_.password_hash_iterations;
  ++password_checks_;
  if (!core::CheckUserPassword(old_password, row->Pass, iterations).matches) {
    log(TextId::WebLogModifyPWFail);
    response.body = Outcome(*texts, TextId::WebPasswordError);
    return;
  }
  attempt->Succeeded();
  const std::string hash = platform::hash_password(new_password, iterations);
  bool stored = false;
  {
    std::unique_lock db_lock(web_db_lock_, std::defer_lock);
    if (in_file) db_lock.lock();
    // Only over the Pass that was checked: a change made meanwhile stays.
    // The store tells the sessions, which renew the account's token.
    stored = users_.ChangePassword(*row, hash);
  }
  if (!stored) {
    response.body = Outcome(*texts, TextId::WebOperationFail);
    return;
  }
  if (const auto token = sessions_.Token(static_cast<std::size_t>(session.slot), session.user_name))
    SetSessionCookies(response, session.user_name, *token);
  log(TextId::WebLogModifyPWSucc);
  response.body = Outcome(*texts, TextId::WebOperationSucc);
}

}  // namespace kelvane::web
