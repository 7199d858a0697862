#pragma once

#include <optional>
#include <string_view>

namespace kelvane::web {

// `text` as an int when it is a decimal number and nothing else: an optional
// '-', then digits, within the range of int. No blanks, no '+'.
std::optional<int> ParseWholeNumber(std::string_view text);

// Whether `a` and `b` are the same text with ASCII letters compared without
// regard to case (the locale plays no part).
bool EqualsNoCase(std::string_view a, std::string_view b);

// Whether `text` starts with `prefix`, compared as EqualsNoCase does.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace kelvane::web
