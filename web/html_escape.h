#pragma once

#include <string>
#include <string_view>

namespace kelvane::web {

// `text` with the HTML special characters (& < > " ') and the template braces
// ({ }) written as character references, so that a value from a request or a
// stored record is shown as text in a page and never forms a placeholder
// that a later replacement would fill.
std::string HtmlEscape(std::string_view text);

}  // namespace kelvane::web
