/*
 * Turns pairs of moments into second counts, and single moments into local-time texts or an
 * earlier calendar day. The local conversions go through one helper that floors to the whole
 * second.
 */
#include "core/config/time_span.h"

#include <cstdio>
#include <ctime>

namespace kelvane::core {
namespace {

using std::chrono::seconds;

std::tm LocalTm(DateTime t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(std::chrono::floor<seconds>(t));
  std::tm tm{};
  localtime_r(&secs, &tm);
  return tm;
}

// strftime pads each field to its calendar width; every format here fits the buffer.
std::string LocalText(DateTime t, const char* format) {
  const std::tm tm = LocalTm(t);
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

}  // namespace

// Rounding each moment first can differ from rounding the difference: 0.4 s to 1.6 s gives 2 - 0 =
// 2. The result is negative when now is the earlier one.
long long SecondsSince(DateTime then, DateTime now) {
  return std::chrono::round<seconds>(now.time_since_epoch()).count() -
         std::chrono::round<seconds>(then.time_since_epoch()).count();
}

long long SpanSeconds(DateTime a, DateTime b) {
  const auto d = a > b ? a - b : b - a;
  return std::chrono::duration_cast<seconds>(d).count();
}

std::string DurationText(DateTime from, DateTime to) {
  long long s = to > from ? std::chrono::duration_cast<seconds>(to - from).count() : 0;
  s %= 86400;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(s / 3600),
                static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  return buf;
}

std::string StampText(DateTime t) {
  return LocalText(t, "%Y%m%d_%H%M%S");
}

std::string DayFolderText(DateTime t) {
  return LocalText(t, "%Y%m%d");
}

std::string SessionStampText(DateTime t) {
  return LocalText(t, "%y%m%d%H%M%S");
}

int LocalMinute(DateTime t) {
  return LocalTm(t).tm_min;
}

DateTime DaysBefore(DateTime t, int days) {
  std::tm tm = LocalTm(t);
  // A day of zero or less is carried into the previous month by mktime: 3 March minus 5 is day -2,
  // which is 26 February in a common year.
  tm.tm_mday -= days;
  // Lets mktime work out daylight saving for the target day instead of using the flag of t.
  tm.tm_isdst = -1;
  const std::time_t back = std::mktime(&tm);
  return std::chrono::system_clock::from_time_t(back);
}

}  // namespace kelvane::core
