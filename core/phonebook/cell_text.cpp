/*
 * Turns numeric cells into text without losing digits of long numbers. The stored form is first
 * handled purely as text, and only what is left, such as an exponent, goes through a double and
 * NumberCellText.
 */
#include "core/phonebook/cell_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace kelvane::core {
namespace {

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string NumberCellText(double value) {
  char buffer[64];
  // Below 2^53 every whole number is exact and prints without a fraction.
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9007199254740992.0) {
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value)).ptr;
    return std::string(buffer, end);
  }
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

std::string StoredNumberCellText(std::string_view stored) {
  std::string_view digits = stored;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  const std::size_t point = digits.find('.');
  const std::string_view whole = digits.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
  // "-42.00" becomes "-42" here, and a 20-digit number that a double would round keeps every
  // digit; "1.5" goes on to the parse below.
  if (AllDigits(whole) && fraction.find_first_not_of('0') == std::string_view::npos)
    return (negative ? "-" : "") + std::string(whole);
  double value = 0;
  const auto [end, ec] = std::from_chars(stored.data(), stored.data() + stored.size(), value);
  // Both a partial parse ("12ab") and a value out of range ("1e999") return the text unchanged.
  if (ec != std::errc() || end != stored.data() + stored.size()) return std::string(stored);
  return NumberCellText(value);
}

}  // namespace kelvane::core
