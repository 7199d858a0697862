#pragma once

#include <string>
#include <string_view>

namespace kelvane::core {

// Language files (the names in Lang without ".ini") that the locale picks.
inline constexpr std::string_view kChineseLanguage = "简体中文";
inline constexpr std::string_view kEnglishLanguage = "English";

// The language for the user's locale, for a start where nobody can choose
// one: the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty
// names the locale; Chinese for a locale starting with "zh", English for
// any other or none.
std::string LocaleLanguage();

}  // namespace kelvane::core
