#pragma once

#include <string>
#include <string_view>

#include "web/web_session.h"

namespace kelvane::core {
struct MessageTexts;
}

namespace kelvane::web {

// The navigation placeholders that a logged-on page's header carries.
enum class HeaderLinks {
  Search,          // SEARCH: channel states, statistics (always)
  ResultList,      // LIST1, DEVSTATE_LIST1: channel states, search, statistics
  StatisticsForm,  // STATISTIC, STARESULTHEAD: channel states, search
  ChangePass,      // CHANGEPASS: channel states, search
};

// Builds a page from a copy of its template by text replacements. Each
// replacement fills only the first occurrence of its placeholder, matched
// case-sensitively; a placeholder that is not filled stays as it is. Values
// are inserted as they are: the caller escapes (HtmlEscape) what comes from
// a request or a stored record.
class TemplateFiller {
 public:
  explicit TemplateFiller(std::string_view page_template);

  // Replaces the first "{%name%}" by `value`; nothing when it does not occur.
  TemplateFiller& Fill(std::string_view name, std::string_view value);
  // CHARSET, TITLE, LOGOPIC, LEFTBOTTOMCONTENT, COPYRIGHT, WEBSITE,
  // WEBSITENAME and BOTTOMBGCOLOR from the language texts.
  TemplateFiller& FillCommon(const core::MessageTexts& texts);
  // HELLO, USERNAME (escaped), CHANGE_PASSWORD, LOGOUT and the navigation
  // links of `links` by the session's rights.
  TemplateFiller& FillHeader(const core::MessageTexts& texts, const WebSession& session,
                             HeaderLinks links);

  const std::string& Page() const { return page_; }
  std::string Take() && { return std::move(page_); }

 private:
  std::string page_;
};

}  // namespace kelvane::web
