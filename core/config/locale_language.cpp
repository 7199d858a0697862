/*
 * Chooses the language by the first two letters of the deciding locale variable: with LC_ALL
 * empty, LC_MESSAGES unset and LANG "zh_CN.UTF-8", it is Chinese.
 */
#include "core/config/locale_language.h"

#include <cstdlib>

namespace kelvane::core {

std::string LocaleLanguage() {
  // The precedence of the message category in POSIX.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    return std::string(std::string_view(value).starts_with("zh") ? kChineseLanguage
                                                                 : kEnglishLanguage);
  }
  return std::string(kEnglishLanguage);
}

}  // namespace kelvane::core
