/*
 * Connects four web actions to the parts that answer them: the channel state page, the line edit,
 * the password page and the password change. The constructor builds the parts on shared references
 * to the core, the accounts and the session table, then registers one handler per action. The
 * dispatcher passes each handler the request, the session or null, and the response to fill.
 */
#include "web/web_live.h"

#include "core/accounts/user_rights.h"
#include "core/recorder/recorder.h"
#include "core/state/core_state.h"
#include "web/request_dispatcher.h"
#include "web/search_page.h"
#include "web/session_table.h"
#include "web/web_request.h"
#include "web/web_session.h"

namespace kelvane::web {

WebLive::WebLive(core::Recorder& recorder, core::UsersTable& users, std::mutex& web_db_lock,
                 const platform::Clock& clock, WebSessionTable& sessions,
                 RequestDispatcher& dispatcher)
    : context_{recorder.State(), recorder.CallLog(), web_db_lock, clock, sessions},
      live_page_(recorder.State(), clock),
      line_edit_(recorder, sessions),
      change_password_(recorder.State(), users, web_db_lock, sessions, clock) {
  // The handlers keep `this`, so the object must stay alive for as long as the dispatcher can call
  // them.
  dispatcher.Register(WebAction::ChannelsState,
                      [this](const WebRequest&, const WebSession* session, WebResponse& response) {
                        // With no session the response stays as it was handed in; the other three
                        // handlers do the same.
                        if (session) HandleChannelsState(*session, response);
                      });
  dispatcher.Register(
      WebAction::EditLine,
      [this](const WebRequest& request, const WebSession* session, WebResponse& response) {
        if (session) line_edit_.Handle(request, *session, response);
      });
  dispatcher.Register(WebAction::ModifyPassPage,
                      [this](const WebRequest&, const WebSession* session, WebResponse& response) {
                        if (session)
                          response.body =
                              BuildChangePassPage(*context_.state.Texts.get(), *session);
                      });
  dispatcher.Register(
      WebAction::ModifyPassword,
      [this](const WebRequest& request, const WebSession* session, WebResponse& response) {
        if (session) change_password_.Handle(request, *session, response);
      });
}

void WebLive::HandleChannelsState(const WebSession& session, WebResponse& response) const {
  // Slot and user name are checked together, since a slot can pass to another user while a request
  // is running.
  const auto rights =
      context_.sessions.Rights(static_cast<std::size_t>(session.slot), session.user_name);
  if (!rights) return;  // the slot changed hands: as if not logged on
  // Only the value 1 grants the live page; the rights just looked up decide, not the copy in the
  // session.
  response.body = rights->ViewRight == 1 ? live_page_.Build(session, *rights)
                                         : BuildSearchPage(context_, session, *rights);
}

}  // namespace kelvane::web
