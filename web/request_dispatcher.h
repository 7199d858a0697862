#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/snapshot.h"
#include "web/web_request.h"
#include "web/web_session.h"

namespace kelvane::core {
struct MessageTexts;
}

namespace kelvane::web {

// The handlers that other parts of the web register with the dispatcher.
// Actions are matched in this order; the pages come after them.
enum class WebAction {
  Logon,           // "/logon", any case (public when spelt exactly)
  Login,           // "/login", exact, with at least two parameters (public)
  Logout,          // "/logout.html", any case
  Search,          // "/search", any case
  Play,            // "/play", any case
  GotoPage,        // "/gotopage", any case
  ControlPanel,    // "/controlpanel", any case
  Delete,          // "/delete", any case
  ChannelsState,   // "/channelsstate.html", any case
  ModifyPassPage,  // "/modifypass.html", any case
  ModifyPassword,  // "/ModifyPassword", any case
  ViewGrade,       // "/viewgrade", any case
  EditLine,        // "/EditLine", any case
  Statistic,       // "/statistic", any case
  SearchPage,      // "/Search.html", exact
  StatisticPage,   // "/Statistic.html", exact
};
inline constexpr std::size_t kWebActionCount = 16;

// A registered handler. `session` is the request's session; nullptr on the
// public paths. It fills `response`; an exception it throws ends the request
// with the server's error reply.
using ActionHandler = std::function<void(const WebRequest& request, const WebSession* session,
                                         WebResponse& response)>;

// The user name and password of "/login": what follows "user=" in the first
// parameter and "pass=" in the second (held as name=value; each prefix
// compared without regard to case); a parameter without its prefix gives an
// empty value. The request has at least two parameters.
struct LoginCredentials {
  std::string user;
  std::string pass;
};
LoginCredentials LoginCredentialsOf(const WebRequest& request);

// The one gate of every request: the public paths, the session check, the
// actions in their order, the pages and static resources, the not-found
// reply. Handlers, the session look-up and the System folder are set before
// the server starts; Dispatch runs on the server's pool threads.
class RequestDispatcher {
 public:
  // `texts`: the language texts of the pages; `system_dir`: where
  // RegisterMonOCX.rar is read from.
  RequestDispatcher(const core::Snapshot<core::MessageTexts>& texts,
                    std::filesystem::path system_dir);

  // The session table; none: every path that needs a session gives the
  // not-logged-on page.
  void SetSessionLookup(SessionLookup* sessions);
  // An action's or page's handler; an unregistered one falls through to the
  // not-found reply.
  void Register(WebAction action, ActionHandler handler);
  // The logo picture ("/logo.gif"); empty: "/logo.gif" is not found. Any thread.
  void SetLogo(std::optional<std::string> bytes);

  void Dispatch(const WebRequest& request, WebResponse& response) const;

 private:
  bool RunAction(std::string_view path, const WebRequest& request, const WebSession* session,
                 WebResponse& response) const;
  bool ServePage(std::string_view path, const WebRequest& request, const WebSession* session,
                 WebResponse& response) const;
  bool Call(WebAction action, const WebRequest& request, const WebSession* session,
            WebResponse& response) const;

  const core::Snapshot<core::MessageTexts>& texts_;
  std::filesystem::path system_dir_;
  SessionLookup* sessions_ = nullptr;
  std::array<ActionHandler, kWebActionCount> handlers_;
  core::Snapshot<std::optional<std::string>> logo_;
};

// The request path with leading and trailing characters below 33 removed.
std::string_view TrimPath(std::string_view path);

}  // namespace kelvane::web
