/*
 * Small text helpers for request values, independent of the locale.
 */
#include "web/request_values.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace kelvane::web {
namespace {

// Bytes outside A to Z, such as those of UTF-8 letters, stay as they are.
char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::optional<int> ParseWholeNumber(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first other character, so "12a" fails on `at != end`; a number beyond
  // int fails on `error`.
  if (text.empty() || error != std::errc{} || at != end) return std::nullopt;
  return value;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace kelvane::web
