/*
 * Expands the placeholders in a single left-to-right pass, so an argument that itself contains a
 * percent sign is copied out and not expanded again.
 */
#include "core/config/text_format.h"

#include <charconv>

namespace kelvane::core {

std::string FormatText(std::string_view text, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(text.size() + 16);
  auto next = args.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '%' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    const char kind = text[i + 1];
    if (kind == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Only the percent sign is written here; the letter after it is copied as ordinary text on the
    // next turn.
    if ((kind != 's' && kind != 'd') || next == args.end()) {
      out += c;
      continue;
    }
    if (const auto* s = std::get_if<std::string_view>(&*next)) {
      out += *s;
    } else {
      char buf[24];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::get<std::int64_t>(*next));
      out.append(buf, end);
    }
    ++next;
    ++i;
  }
  return out;
}

}  // namespace kelvane::core
