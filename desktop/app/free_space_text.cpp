/*
 * Builds a text such as "Free 1.50 GB" for 1536 MB, using std::to_chars so that the decimal point
 * does not follow the locale.
 */
#include "free_space_text.h"

#include <charconv>

namespace kelvane::desktop {

std::string FreeSpaceText(std::string_view caption, std::uint64_t free_mb) {
  std::string text(caption);
  text += ' ';
  // The longest number, 18014398509481984.00 for the largest count, takes 20 characters.
  char buffer[32];
  if (free_mb < 1024) {
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, free_mb).ptr;
    text.append(buffer, end);
    text += " MB";
  } else {
    const double gb = static_cast<double>(free_mb) / 1024.0;
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, gb, std::chars_format::fixed, 2).ptr;
    text.append(buffer, end);
    text += " GB";
  }
  return text;
}

}  // namespace kelvane::desktop
