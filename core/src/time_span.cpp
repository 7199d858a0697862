/*
 * Measures spans between moments and writes moments as local-time text for stamps and folders. The
 * text functions share LocalTm, so they follow the process time zone.
 */
#include "core/time_span.h"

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

}  // namespace

long long SecondsSince(DateTime then, DateTime now) {
  // Each moment is rounded before subtracting: 0.4 s to 0.6 s gives 1, and 0.6 s to 1.4 s gives 0.
  // The result is negative when then is later.
  return std::chrono::round<seconds>(now.time_since_epoch()).count() -
         std::chrono::round<seconds>(then.time_since_epoch()).count();
}

long long SpanSeconds(DateTime a, DateTime b) {
  const auto d = a > b ? a - b : b - a;
  // The order of the arguments does not matter, and fractions are cut: 1.9 s gives 1.
  return std::chrono::duration_cast<seconds>(d).count();
}

std::string DurationText(DateTime from, DateTime to) {
  long long s = to > from ? std::chrono::duration_cast<seconds>(to - from).count() : 0;
  // Whole days are dropped: 90000 s leaves 3600 and reads 01:00:00.
  s %= 86400;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(s / 3600),
                static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  return buf;
}

std::string StampText(DateTime t) {
  const std::tm tm = LocalTm(t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string DayFolderText(DateTime t) {
  const std::tm tm = LocalTm(t);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

std::string SessionStampText(DateTime t) {
  const std::tm tm = LocalTm(t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d%02d", tm.tm_year % 100, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

int LocalMinute(DateTime t) {
  return LocalTm(t).tm_min;
}

DateTime DaysBefore(DateTime t, int days) {
  std::tm tm = LocalTm(t);
  // The day may fall to 0 or below; mktime normalises it, so 1 March less one day becomes the last
  // of February.
  tm.tm_mday -= days;
  // Lets mktime work out daylight saving for the new day, keeping the clock time.
  tm.tm_isdst = -1;
  const std::time_t back = std::mktime(&tm);
  return std::chrono::system_clock::from_time_t(back);
}

}  // namespace kelvane::core
