#pragma once

#include <string>
#include <string_view>

namespace kelvane::core {
struct MessageTexts;
}

namespace kelvane::web {

// The login page (INDEX) with the common placeholders and its form's texts.
std::string BuildIndexPage(const core::MessageTexts& texts);
// The message page (SHOWMESSAGE): `message` is markup, inserted as it is.
std::string BuildMessagePage(const core::MessageTexts& texts, std::string_view message);

// The two message formats of the web pages: `text`, then a link to the login
// page captioned `link_text`; with `line_break` a "<br />" between them.
// Both are inserted as they are (language texts; escape anything else).
std::string MessageWithLoginLink(std::string_view text, std::string_view link_text,
                                 bool line_break);

}  // namespace kelvane::web
