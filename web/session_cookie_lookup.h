#pragma once

#include <optional>
#include <string_view>

#include "web/web_session.h"

namespace kelvane::web {

class WebSessionTable;

// The dispatcher's session check on the session table: the "UserName"
// cookie's value is decoded as the login wrote it, and the session carries a
// copy of the slot's rights taken under the table's lock.
class SessionCookieLookup final : public SessionLookup {
 public:
  explicit SessionCookieLookup(WebSessionTable& sessions);

  std::optional<WebSession> FindSessionByCookie(std::string_view user_name, std::string_view token,
                                                bool activity) override;

 private:
  WebSessionTable& sessions_;
};

}  // namespace kelvane::web
