/*
 * Turns the dispatcher's cookie check into a session table look-up: the name is decoded, the table
 * matches it together with the token, and the slot's rights are cut down to two flags for the
 * session.
 */
#include "web/session_cookie_lookup.h"

#include "web/session_cookies.h"
#include "web/session_table.h"

namespace kelvane::web {

SessionCookieLookup::SessionCookieLookup(WebSessionTable& sessions) : sessions_(sessions) {}

std::optional<WebSession> SessionCookieLookup::FindSessionByCookie(std::string_view user_name,
                                                                   std::string_view token,
                                                                   bool activity) {
  const auto found = sessions_.FindSessionByCookie(DecodeCookieValue(user_name), token, activity);
  if (!found) return std::nullopt;
  WebSession session;
  session.slot = static_cast<int>(found->Slot);
  session.user_name = found->Rights.UserName;
  session.rights.view_right = found->Rights.ViewRight == 1;
  // One non-zero scope, channel or agent, is enough to allow searching.
  session.rights.search_scope = found->Rights.ChannelScope != 0 || found->Rights.AgentScope != 0;
  return session;
}

}  // namespace kelvane::web
