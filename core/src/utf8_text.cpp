/*
 * Cuts UTF-8 text at character boundaries and turns other text into UTF-8. ToUtf8 converts through
 * iconv only when IsValidUtf8 refuses the bytes.
 */
#include "utf8_text.h"

#include <vector>

#include <iconv.h>

namespace kelvane::core {
namespace {

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Counts the continuation bytes that the lead byte calls for.
    std::size_t n = 0;
    if (c < 0x80)
      n = 0;
    else if ((c & 0xE0) == 0xC0 && c >= 0xC2)
      n = 1;
    else if ((c & 0xF0) == 0xE0)
      n = 2;
    else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
      n = 3;
    else
      return false;
    // Refuses a sequence cut off by the end: a three-byte lead with one byte after it has 0 + 2 >=
    // 2.
    if (i + n >= s.size() && n > 0) return false;
    for (std::size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

std::string CutToChars(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes are not counted, so a cut falls on a lead byte: C3 A9 41 cut to one
    // character ends before index 2.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == max_chars) return std::string(text.substr(0, i));
    ++chars;
  }
  return std::string(text);
}

std::string ToUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  iconv_t cd = iconv_open("UTF-8", "GB18030");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string in(text);
  // Four output bytes for each input byte, plus slack: 10 bytes get 56.
  std::vector<char> out(in.size() * 4 + 16);
  char* src = in.data();
  std::size_t src_left = in.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  while (src_left > 0) {
    // On failure iconv has already advanced the pointers past what it converted, so only the
    // offending byte is replaced.
    if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1)) {
      // A byte that is not GB18030 either: keep one replacement character.
      if (dst_left < 3) break;
      *dst++ = '\xEF';
      *dst++ = '\xBF';
      *dst++ = '\xBD';
      dst_left -= 3;
      ++src;
      --src_left;
    }
  }
  iconv_close(cd);
  return std::string(out.data(), dst);
}

}  // namespace kelvane::core
