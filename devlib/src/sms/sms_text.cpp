/*
 * Converts between UTF-8 and hexadecimal UTF-16 units, and cuts texts into parts for sending. Bad
 * input never stops a conversion: it turns into U+FFFD and reading goes on. Decoding gathers all
 * units first, so that a surrogate pair can be joined by looking one unit ahead.
 */
#include "sms/sms_text.h"

#include <cstdint>

#include "base/text_cut.h"

namespace kelvane::tavolink {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The next code point of UTF-8 text from `at` (moved past it).
char32_t next_code_point(std::string_view s, std::size_t& at) {
  const auto b0 = static_cast<std::uint8_t>(s[at]);
  int extra = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    ++at;
    return b0;
  }
  // C0 and C1 are left out because they could only start overlong forms, and bytes above F4
  // because they would pass U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    ++at;
    return kReplacement;
  }
  // The last byte of the sequence must lie inside the text. On an error only one byte is skipped,
  // so E2 82 at the end gives U+FFFD twice.
  if (at + static_cast<std::size_t>(extra) >= s.size()) {
    ++at;
    return kReplacement;
  }
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<std::uint8_t>(s[at + static_cast<std::size_t>(i)]);
    if ((b & 0xC0) != 0x80) {
      ++at;
      return kReplacement;
    }
    // Each following byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = cp << 6 | (b & 0x3F);
  }
  // Two-byte forms need no check here, as the lead byte range already rules out overlong ones.
  const bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++at;
    return kReplacement;
  }
  at += static_cast<std::size_t>(extra) + 1;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Leading zeros are written too (0xE9 gives 00E9), because the decoder reads fixed groups of four.
void append_unit(std::string& out, std::uint16_t unit) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4)
    out += kDigits[unit >> shift & 0xF];
}

}  // namespace

std::string text_to_ucs2_hex(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t cp = next_code_point(text, at);
    if (cp >= 0x10000) {
      // Beyond 16 bits a surrogate pair is needed: for U+1F600, v is 0xF600, which gives D83D and
      // DE00.
      const char32_t v = cp - 0x10000;
      append_unit(out, static_cast<std::uint16_t>(0xD800 | v >> 10));
      append_unit(out, static_cast<std::uint16_t>(0xDC00 | (v & 0x3FF)));
    } else {
      append_unit(out, static_cast<std::uint16_t>(cp));
    }
  }
  return out;
}

std::optional<std::string> ucs2_hex_to_text(std::string_view hex, std::size_t max_bytes) {
  // Units are int rather than 16-bit so that -1 can mark a group with a bad digit.
  std::vector<int> units;
  for (std::size_t at = 0; at + 4 <= hex.size(); at += 4) {
    int unit = 0;
    for (std::size_t i = 0; i < 4 && unit >= 0; ++i) {
      const int d = hex_digit(hex[at + i]);
      unit = d < 0 ? -1 : unit << 4 | d;
    }
    units.push_back(unit);
  }
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const int u = units[i];
    if (u < 0) {
      append_utf8(out, kReplacement);
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
               units[i + 1] <= 0xDFFF) {
      // The reverse of the encoder: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The low
      // half is then skipped, or it would count as a lone surrogate.
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                           (static_cast<char32_t>(units[i + 1]) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, static_cast<char32_t>(u));
    }
  }
  if (out.size() + 1 > max_bytes) return std::nullopt;
  return out;
}

std::vector<std::string_view> split_parts(std::string_view text, std::size_t part_bytes) {
  std::vector<std::string_view> parts;
  // The parts are views into the caller's text, and an empty text gives none. Each turn takes at
  // least one byte, so the loop ends.
  while (!text.empty()) {
    std::string_view part = cut_bytes(text, part_bytes);
    // A character longer than a part cannot be cut; it goes whole.
    if (part.empty()) part = text.substr(0, 1);
    parts.push_back(part);
    text.remove_prefix(part.size());
  }
  return parts;
}

}  // namespace kelvane::tavolink
