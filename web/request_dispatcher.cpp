/*
 * Turns a web request into a filled response. Dispatch trims the path, demands a session unless
 * the path is public, then tries the registered actions and after them the built-in pages and
 * files; what none of these claims becomes a 404. RunAction and ServePage report through their
 * bool whether the request was answered, and an empty handler slot counts as not answered. The
 * handler table and the session pointer have no lock, so they must be set before requests run; the
 * logo sits in a snapshot and may be replaced meanwhile.
 */
#include "web/request_dispatcher.h"

#include <cstddef>
#include <fstream>
#include <iterator>
#include <utility>

#include "core/config/message_texts.h"
#include "core/config/time_texts.h"
#include "web/html_escape.h"
#include "web/pages.h"
#include "web/request_values.h"
#include "web/static_resources.h"

namespace kelvane::web {

namespace {

using core::TextId;

constexpr std::string_view kRegisterMonOcxFile = "RegisterMonOCX.rar";

// The live page's own reload every 20 s (its refresh element asks for
// "refresh=1"): not the user's activity, so that an open browser does not
// keep a session alive for ever.
bool IsAutomaticReload(std::string_view path, const WebRequest& request) {
  return EqualsNoCase(path, "/channelsstate.html") && request.Param("refresh") == "1";
}

// The case must match here: "/LOGON" needs a session although RunAction would accept it. A handler
// reached through one of these paths gets a null session.
bool IsPublicPath(std::string_view path) {
  return path == "/" || path == "/Index.html" || path == "/logon" || path == "/logo.gif" ||
         path == "/login";
}

// What follows `prefix` at the start of `text` (prefix without regard to
// case); empty when `text` does not start with it.
std::string AfterPrefix(std::string_view text, std::string_view prefix) {
  if (!StartsWithNoCase(text, prefix)) return {};
  return std::string(text.substr(prefix.size()));
}

// The actions of step 5 matched without regard to case, in their order
// ("/logon" and "/login" come first, with their own rules).
struct CaseFreeAction {
  // Compared as a whole, not as a prefix: "/search" does not catch "/Search.html", which goes on
  // to ServePage.
  std::string_view path;
  WebAction action;
};
constexpr CaseFreeAction kCaseFreeActions[] = {
    {"/logout.html", WebAction::Logout},
    {"/search", WebAction::Search},
    {"/play", WebAction::Play},
    {"/gotopage", WebAction::GotoPage},
    {"/controlpanel", WebAction::ControlPanel},
    {"/delete", WebAction::Delete},
    {"/channelsstate.html", WebAction::ChannelsState},
    {"/modifypass.html", WebAction::ModifyPassPage},
    {"/ModifyPassword", WebAction::ModifyPassword},
    {"/viewgrade", WebAction::ViewGrade},
    {"/EditLine", WebAction::EditLine},
    {"/statistic", WebAction::Statistic},
};

// The type follows from the last extension alone: "Logo.JPG" gives image/jpeg, and a name without
// a dot gives the generic binary type.
std::string_view LogoContentType(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? "" : file_name.substr(dot + 1);
  if (EqualsNoCase(ext, "gif")) return "image/gif";
  if (EqualsNoCase(ext, "png")) return "image/png";
  if (EqualsNoCase(ext, "jpg") || EqualsNoCase(ext, "jpeg")) return "image/jpeg";
  if (EqualsNoCase(ext, "bmp")) return "image/bmp";
  return "application/octet-stream";
}

// nullopt means that the file could not be opened or read; an empty file gives an empty string
// instead.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

void NotFound(const WebRequest& request, WebResponse& response) {
  // Start from a fresh response, so that no header or body set earlier goes out with the 404.
  response = WebResponse{};
  response.status = 404;
  // The path comes from the client and is echoed into a page, hence the escaping.
  response.body =
      "The requested URL " + HtmlEscape(request.path) + " was not found on this server.";
}

}  // namespace

std::string_view TrimPath(std::string_view path) {
  return core::TrimText(path);
}

LoginCredentials LoginCredentialsOf(const WebRequest& request) {
  LoginCredentials credentials;
  if (request.params.size() < 2) return credentials;
  // Joining name and value again lets one prefix test check the name and cut out the value: name
  // "User" with value "a=b" becomes "User=a=b" and yields "a=b".
  const auto text = [](const WebParam& p) { return p.name + "=" + p.value; };
  credentials.user = AfterPrefix(text(request.params[0]), "user=");
  credentials.pass = AfterPrefix(text(request.params[1]), "pass=");
  return credentials;
}

RequestDispatcher::RequestDispatcher(const core::Snapshot<core::MessageTexts>& texts,
                                     std::filesystem::path system_dir)
    : texts_(texts), system_dir_(std::move(system_dir)), logo_(std::nullopt) {}

void RequestDispatcher::SetSessionLookup(SessionLookup* sessions) {
  sessions_ = sessions;
}

void RequestDispatcher::Register(WebAction action, ActionHandler handler) {
  // The enum value is the index. An action added without raising kWebActionCount makes at() throw
  // instead of writing past the array.
  handlers_.at(static_cast<std::size_t>(action)) = std::move(handler);
}

void RequestDispatcher::SetLogo(std::optional<std::string> bytes) {
  logo_.publish(std::move(bytes));
}

void RequestDispatcher::Dispatch(const WebRequest& request, WebResponse& response) const {
  std::string_view path = TrimPath(request.path);

  std::optional<WebSession> session;
  if (!IsPublicPath(path)) {
    const std::string* user = request.Cookie("UserName");
    const std::string* token = request.Cookie("SessionToken");
    if (user != nullptr && sessions_ != nullptr) {
      // The last argument tells the look-up whether this request counts as user activity; it is
      // false for the page's own reload. A missing token is passed as empty text, so the look-up
      // decides about it.
      session = sessions_->FindSessionByCookie(
          *user, token != nullptr ? *token : std::string_view(), !IsAutomaticReload(path, request));
    }
    // A missing cookie, a missing session table and a failed look-up all end here, before any
    // handler or page can run.
    if (!session) {
      const auto texts = texts_.get();
      response.body = BuildMessagePage(
          *texts,
          MessageWithLoginLink((*texts)[TextId::WebNotLogonYet], (*texts)[TextId::WebLogOn], true));
      return;
    }
  }
  // Points into the local `session`, so a handler may use it only until it returns.
  const WebSession* current = session ? &*session : nullptr;

  // "/" skips the actions and goes straight to the index page. For other paths the actions come
  // first, and one without a handler still falls through to ServePage.
  if (path == "/") {
    path = "/Index.html";
  } else if (RunAction(path, request, current, response)) {
    return;
  }
  if (!ServePage(path, request, current, response)) NotFound(request, response);
}

bool RequestDispatcher::RunAction(std::string_view path, const WebRequest& request,
                                  const WebSession* session, WebResponse& response) const {
  if (EqualsNoCase(path, "/logon")) return Call(WebAction::Logon, request, session, response);
  if (path == "/login") {
    // With fewer than two parameters this is false, and "/login" ends as not found, so the handler
    // can rely on both being there.
    return request.params.size() >= 2 && Call(WebAction::Login, request, session, response);
  }
  for (const CaseFreeAction& entry : kCaseFreeActions) {
    if (EqualsNoCase(path, entry.path)) return Call(entry.action, request, session, response);
  }
  return false;
}

bool RequestDispatcher::ServePage(std::string_view path, const WebRequest& request,
                                  const WebSession* session, WebResponse& response) const {
  if (path == "/Index.html") {
    response.body = BuildIndexPage(*texts_.get());
    return true;
  }
  if (path == "/Search.html") return Call(WebAction::SearchPage, request, session, response);
  if (path == "/Statistic.html") return Call(WebAction::StatisticPage, request, session, response);
  // Static files come after the session check in Dispatch, so those outside the public paths are
  // served to logged-on users only.
  if (const StaticResource* resource = FindStaticResource(path)) {
    response.body.assign(reinterpret_cast<const char*>(resource->bytes.data()),
                         resource->bytes.size());
    response.content_type = resource->content_type;
    // Keeps the browser to the declared type instead of guessing one from the bytes.
    response.AddHeader("X-Content-Type-Options", "nosniff");
    return true;
  }
  if (path == "/RegisterMonOCX.rar") {
    // The file is read anew for each request, so a replaced file is served without a restart; when
    // it cannot be read, the request ends as not found.
    std::optional<std::string> bytes = ReadWholeFile(system_dir_ / kRegisterMonOcxFile);
    if (!bytes) return false;
    response.body = std::move(*bytes);
    response.content_type = "application/octet-stream";
    response.AddHeader("Content-Disposition", "attachment; filename=\"RegisterMonOCX.rar\"");
    return true;
  }
  if (path == "/logo.gif" || path == "logo.gif") {
    // Holding this version keeps the bytes alive while they are copied, even if SetLogo publishes
    // another one.
    const auto logo = logo_.get();
    if (!logo->has_value()) return false;
    response.body = **logo;
    // The type is taken from the file name in the texts, not from the picture's bytes, so the two
    // must be changed together.
    response.content_type = LogoContentType((*texts_.get())[TextId::WebLogoPicture]);
    response.AddHeader("X-Content-Type-Options", "nosniff");
    return true;
  }
  return false;
}

bool RequestDispatcher::Call(WebAction action, const WebRequest& request, const WebSession* session,
                             WebResponse& response) const {
  const ActionHandler& handler = handlers_.at(static_cast<std::size_t>(action));
  if (!handler) return false;
  handler(request, session, response);
  return true;
}

}  // namespace kelvane::web
