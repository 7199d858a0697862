/*
 * Converts between second counts and clock texts, and holds small text and quarter helpers. The
 * clock texts share one formatter that pads three numbers to two digits. Parsing comes in two
 * strengths: a lenient reader that works by fixed positions and falls back to 0, and a checked one
 * that splits at colons and returns empty for a bad text.
 */
#include "core/config/time_texts.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "core/config/message_texts.h"

namespace kelvane::core {
namespace {

std::tm LocalTm(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return tm;
}

std::string TwoDigits3(int a, char sep, int b, int c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", a, sep, b, sep, c);
  return buf;
}

std::string Clock24(long long secs_of_day) {
  const int s = static_cast<int>(secs_of_day);
  return TwoDigits3(s / 3600, ':', s / 60 % 60, s % 60);
}

// A part of a time text: decimal digits only.
bool ParsePart(std::string_view part, int* value) {
  if (part.empty()) return false;
  // from_chars alone would accept a leading minus sign.
  for (char c : part)
    if (c < '0' || c > '9') return false;
  auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), *value);
  return ec == std::errc{} && ptr == part.data() + part.size();
}

// One or two decimal digits.
bool ParseNumber(std::string_view text, int* value) {
  if (text.empty() || text.size() > 2) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  // Two digits at most fit an int, so the conversion cannot fail here.
  std::from_chars(text.data(), text.data() + text.size(), *value);
  return true;
}

}  // namespace

std::string_view TrimText(std::string_view text) {
  // The cast keeps UTF-8 bytes above 127 from comparing as negative and being trimmed where char
  // is signed.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
    text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
    text.remove_suffix(1);
  return text;
}

std::string LocalDateText(std::chrono::system_clock::time_point t) {
  const std::tm tm = LocalTm(t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

std::string LocalTimeText(std::chrono::system_clock::time_point t) {
  const std::tm tm = LocalTm(t);
  return TwoDigits3(tm.tm_hour, ':', tm.tm_min, tm.tm_sec);
}

std::string MillisecondsToTimeStr(long long ms) {
  long long s = ms / 1000 % 86400;
  // The remainder of a negative number is negative, so a day is added: -1000 ms gives 86399, which
  // is 23:59:59.
  if (s < 0) s += 86400;
  return Clock24(s);
}

std::string SecondsToDurationText(long long seconds, std::string_view day_word,
                                  std::string_view days_word) {
  if (seconds < 0) seconds = 0;
  const long long days = seconds / 86400;
  std::string time = Clock24(seconds % 86400);
  if (days == 0) return time;
  std::string out = std::to_string(days);
  out += ' ';
  out += days == 1 ? day_word : days_word;
  out += ' ';
  return out + time;
}

std::string SecondsToDurationText(long long seconds, const MessageTexts& texts) {
  return SecondsToDurationText(seconds, texts[TextId::ReportDay], texts[TextId::ReportDays]);
}

int TimeStrToSeconds(std::string_view text) {
  text = TrimText(text);
  if (text.size() < 5) return 0;
  int h = 0;
  int m = 0;
  int s = 0;
  if (!ParsePart(text.substr(0, 2), &h) || !ParsePart(text.substr(3, 2), &m) ||
      !ParsePart(text.substr(text.size() - 2), &s)) {
    return 0;
  }
  // Each part falls back to 0 alone: 25:10:05 counts as 00:10:05, or 605 seconds.
  if (h > 23) h = 0;
  if (m > 59) m = 0;
  if (s > 59) s = 0;
  return h * 3600 + m * 60 + s;
}

int QuarterFirstMonth(int m) {
  // Month divided by 3, rounded up, is the quarter: month 5 gives 1 + 1 = 2, and (2 - 1) * 3 + 1 =
  // 4.
  return ((m / 3 + (m % 3 != 0 ? 1 : 0)) - 1) * 3 + 1;
}

int QuarterLastMonth(int m) {
  return ((m / 3 + (m % 3 != 0 ? 1 : 0)) - 1) * 3 + 3;
}

bool IsAllDigits(std::string_view text) {
  for (char c : TrimText(text))
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<int> TimeStrToSecondsChecked(std::string_view text) {
  text = TrimText(text);
  int parts[3] = {0, 0, 0};
  int count = 0;
  while (count < 3) {
    const std::size_t colon = text.find(':');
    // Without a further colon the position is npos, and substr takes the rest of the text.
    if (!ParseNumber(text.substr(0, colon), &parts[count])) return std::nullopt;
    ++count;
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
    // A colon after the third part announces a fourth, so 1:2:3:4 is refused.
    if (count == 3) return std::nullopt;
  }
  if (count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

}  // namespace kelvane::core
