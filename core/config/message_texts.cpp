/*
 * Answers key and default lookups from one compile-time table; the macro list that fills it also
 * generates TextId, so an id's number is its index.
 */
#include "core/config/message_texts.h"

namespace kelvane::core {
namespace {

struct TextEntry {
  std::string_view key;
  std::string_view def;
};

constexpr std::array<TextEntry, kTextCount> kTexts = {{
#define KELVANE_TEXT_ENTRY(id, key, def) {key, def},
    KELVANE_MESSAGE_TEXTS(KELVANE_TEXT_ENTRY)
#undef KELVANE_TEXT_ENTRY
}};

}  // namespace

std::string_view TextKey(TextId id) {
  return kTexts[static_cast<std::size_t>(id)].key;
}

std::string_view TextDefault(TextId id) {
  return kTexts[static_cast<std::size_t>(id)].def;
}

MessageTexts MessageTexts::Defaults() {
  MessageTexts texts;
  // Copies the defaults into owned strings that callers can overwrite.
  for (std::size_t i = 0; i < kTextCount; ++i)
    texts.values[i] = std::string(kTexts[i].def);
  return texts;
}

}  // namespace kelvane::core
