/*
 * Turns a decimal number into the list of prompt files that speak it. The text is cut at its first
 * dot: the integer part is read as a value and spoken in groups of four places, ten-thousands
 * first, while the fraction is spoken character by character. PromptList builds the paths and
 * enforces the name limit, so the code that chooses the words need not check it.
 */
#include "playback/index_files.h"

#include <cstdint>
#include <limits>

namespace kelvane::tavolink {
namespace {

constexpr std::size_t kIntegerChars = 99;
constexpr std::size_t kFractionChars = 50;

// The integer value the way atoi reads it: blanks, a sign, then digits up
// to the first other character; saturated to the 32-bit range.
std::int64_t integer_value(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  // The value is at most 2147483647 before each step, so ten times it plus a digit fits 64 bits
  // however long the run of digits is.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kMax) value = kMax;
  }
  return negative ? -value : value;
}

class PromptList {
 public:
  PromptList(std::string_view folder, std::size_t max) : folder_(folder), max_(max) {
    if (!folder_.empty() && folder_.back() != '/' && folder_.back() != '\\') folder_ += '/';
  }
  void add(std::string_view name) {
    // Names past the limit are dropped silently, so a long number loses its end.
    if (names_.size() < max_) names_.push_back(folder_ + std::string(name) + ".pcm");
  }
  void digit(std::int64_t d) { add(std::to_string(d)); }
  // One group of up to four places; `thousands` is given apart, since the
  // ten-thousands group takes it from the whole number.
  void group(std::int64_t value, std::int64_t thousands) {
    const std::int64_t h = value / 100 % 10;
    const std::int64_t d = value / 10 % 10;
    const std::int64_t u = value % 10;
    if (thousands != 0) {
      digit(thousands);
      add("thousand");
    }
    if (h != 0) {
      digit(h);
      add("hundred");
    }
    if (d != 0) {
      digit(d);
      add("ten");
    }
    if (u != 0) {
      // An empty tens place between a higher place and the units is spoken as zero: 1005 gives 1,
      // thousand, 0, 5, while 1050 gives 1, thousand, 5, ten.
      if (d == 0 && (thousands != 0 || h != 0)) digit(0);
      digit(u);
    }
  }
  std::vector<std::string> take() { return std::move(names_); }

 private:
  std::string folder_;
  std::size_t max_;
  std::vector<std::string> names_;
};

}  // namespace

std::vector<std::string> number_prompt_files(std::string_view number, std::string_view folder,
                                             std::size_t max_names) {
  const std::size_t dot = number.find('.');
  std::string_view integer = number.substr(0, dot);
  // The fraction keeps its leading dot, which the loop at the end turns into the "dot" prompt.
  std::string_view fraction =
      dot == std::string_view::npos ? std::string_view{} : number.substr(dot);
  integer = integer.substr(0, kIntegerChars);
  fraction = fraction.substr(0, kFractionChars);

  PromptList list(folder, max_names);
  std::int64_t n = integer_value(integer);
  if (n < 0) {
    list.add("-");
    n = -n;
  }
  // 12345 splits into w = 1 and r = 2345 and gives 1, tenthousand, 2, thousand, 3, hundred, 4,
  // ten, 5.
  const std::int64_t w = n / 10000;
  const std::int64_t r = n % 10000;
  if (w > 0) {
    list.group(w, n / 10000000);
    list.add("tenthousand");
  }
  if (r > 0) list.group(r, r / 1000);
  if (w == 0 && r == 0) list.digit(0);
  for (const char c : fraction) {
    if (c == '.') {
      list.add("dot");
    } else if (c >= '0' && c <= '9') {
      list.digit(c - '0');
    }
  }
  return list.take();
}

}  // namespace kelvane::tavolink
