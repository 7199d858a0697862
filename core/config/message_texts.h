#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/config/message_text_list.h"

namespace kelvane::core {

// One named text of the core (see message_text_list.h for keys and defaults).
enum class TextId : std::size_t {
#define KELVANE_TEXT_ID(id, key, def) id,
  KELVANE_MESSAGE_TEXTS(KELVANE_TEXT_ID)
#undef KELVANE_TEXT_ID
};

inline constexpr std::size_t kTextCount = 0
#define KELVANE_TEXT_COUNT(id, key, def) +1
    KELVANE_MESSAGE_TEXTS(KELVANE_TEXT_COUNT)
#undef KELVANE_TEXT_COUNT
    ;

// The [common] key and the built-in (Chinese) default of a text.
std::string_view TextKey(TextId id);
std::string_view TextDefault(TextId id);

// Every text at once; published as an immutable snapshot, since web threads
// read it while the desktop may load another language.
struct MessageTexts {
  std::array<std::string, kTextCount> values;

  const std::string& operator[](TextId id) const { return values[static_cast<std::size_t>(id)]; }
  std::string& operator[](TextId id) { return values[static_cast<std::size_t>(id)]; }

  // The built-in defaults.
  static MessageTexts Defaults();
};

}  // namespace kelvane::core
