/*
 * Decides whether a reply sends the whole body, one part of it or a refusal. ChooseByteRange
 * narrows the header text step by step: the unit, the dash, then the numbers on either side. Text
 * it cannot use falls back to the whole body, while a well-formed range with nothing to send is
 * refused.
 */
#include "web/byte_range.h"

#include <charconv>
#include <optional>
#include <string>

namespace kelvane::web {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

// A whole decimal number of digits only.
std::optional<std::uint64_t> Digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  // After the digit check only overflow can fail here: 18446744073709551616 gives no value instead
  // of a wrapped one.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

ByteRange ChooseByteRange(const std::string* header, std::uint64_t size) {
  ByteRange whole;
  whole.length = size;
  if (header == nullptr) return whole;
  std::string_view text = TrimBlanks(*header);
  constexpr std::string_view kUnit = "bytes=";
  if (text.size() < kUnit.size()) return whole;
  for (std::size_t i = 0; i < kUnit.size(); ++i) {
    const char c =
        text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != kUnit[i]) return whole;
  }
  text = TrimBlanks(text.substr(kUnit.size()));
  if (text.find(',') != std::string_view::npos) return whole;
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view from = TrimBlanks(text.substr(0, dash));
  const std::string_view to = TrimBlanks(text.substr(dash + 1));

  ByteRange part;
  part.kind = ByteRange::Kind::kPart;
  ByteRange refused;
  refused.kind = ByteRange::Kind::kUnsatisfiable;
  if (from.empty()) {
    const auto suffix = Digits(to);
    if (!suffix) return whole;
    if (*suffix == 0 || size == 0) return refused;
    // A suffix longer than the body covers all of it but still counts as a part: -500 of 200 bytes
    // gives first 0 and length 200.
    part.length = *suffix < size ? *suffix : size;
    part.first = size - part.length;
    return part;
  }
  const auto first = Digits(from);
  if (!first) return whole;
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!to.empty()) {
    const auto asked = Digits(to);
    // Tested before the size, so 9-5 gives the whole body even if both numbers lie past the end.
    if (!asked || *asked < *first) return whole;
    if (*asked < last) last = *asked;
  }
  // Must come before the subtraction, which would wrap for a first beyond last. An empty body is
  // refused here too, as 0 >= 0.
  if (*first >= size) return refused;
  part.first = *first;
  // For 500-999 of 800 bytes last is 799, so the length is 300.
  part.length = last - *first + 1;
  return part;
}

}  // namespace kelvane::web
