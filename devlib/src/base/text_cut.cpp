/*
 * Shortens UTF-8 text by characters or by bytes without splitting a character, and fills
 * fixed-width fields with the result.
 */
#include "base/text_cut.h"

#include <algorithm>

namespace kelvane::tavolink {
namespace {

bool is_continuation(char c) {
  // Bytes of the form 10xxxxxx continue a character; any other byte starts one.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string cut_chars(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(text[i])) continue;
    // Stops at the start of the first character too many, so the last kept one retains its
    // continuation bytes.
    if (chars == max_chars) return std::string(text.substr(0, i));
    ++chars;
  }
  return std::string(text);
}

std::string_view cut_bytes(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  // Text C3 A9 cut to 1 byte: text[1] is a continuation, so `end` drops to 0 and nothing is kept.
  while (end > 0 && is_continuation(text[end]))
    --end;
  return text.substr(0, end);
}

void copy_text(std::span<char> out, std::string_view text) {
  if (out.empty()) return;
  const std::string_view kept = cut_bytes(text, out.size() - 1);
  std::fill(out.begin(), out.end(), '\0');
  std::copy(kept.begin(), kept.end(), out.begin());
}

}  // namespace kelvane::tavolink
