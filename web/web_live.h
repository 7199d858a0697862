#pragma once

#include <mutex>

#include "web/change_password.h"
#include "web/line_edit.h"
#include "web/live_page.h"
#include "web/web_records_context.h"

namespace kelvane::core {
class Recorder;
class UsersTable;
}  // namespace kelvane::core

namespace kelvane::web {

class RequestDispatcher;

// The live channel page, the line edit and the change of password as one
// piece, registered with the dispatcher at construction. Make it before the
// server starts and end it after the server has stopped.
class WebLive {
 public:
  // `users` is the login's accounts store, `web_db_lock` the web subsystem's
  // WebDbLock, `sessions` the login's session table.
  WebLive(core::Recorder& recorder, core::UsersTable& users, std::mutex& web_db_lock,
          const platform::Clock& clock, WebSessionTable& sessions, RequestDispatcher& dispatcher);
  WebLive(const WebLive&) = delete;
  WebLive& operator=(const WebLive&) = delete;

  const ChangePassword& PasswordChange() const { return change_password_; }

 private:
  // "/channelsstate.html": the live page for a user with the view right,
  // else the SEARCH page.
  void HandleChannelsState(const WebSession& session, WebResponse& response) const;

  WebRecordsContext context_;
  LivePage live_page_;
  LineEdit line_edit_;
  ChangePassword change_password_;
};

}  // namespace kelvane::web
