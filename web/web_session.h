#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvane::web {

// What the logged-on pages' header needs of the user's rights: the session's
// rights answer it when the session is looked up.
struct NavigationRights {
  // The view right: the link to the channel states.
  bool view_right = false;
  // The channel scope or the agent scope is not none: the links to the
  // search (and, off the SEARCH page, to the statistics).
  bool search_scope = false;
};

// The logged-on user of a request: a copy taken under the session table's
// lock, valid for that one request.
struct WebSession {
  int slot = -1;  // the session table's slot
  std::string user_name;
  NavigationRights rights;
};

// Finds the session of a request; the session table implements it.
class SessionLookup {
 public:
  virtual ~SessionLookup() = default;

  // The live session named by the "UserName" cookie's value and the
  // "SessionToken" cookie's value (both as sent, not decoded; the token is
  // empty when the request has none), with its last access set to now when
  // the request is the user's own (`activity`), not one that a page makes
  // by reloading itself; empty when no live session matches. Called on the
  // server's pool threads, concurrently.
  virtual std::optional<WebSession> FindSessionByCookie(std::string_view user_name,
                                                        std::string_view token, bool activity) = 0;
};

}  // namespace kelvane::web
