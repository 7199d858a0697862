/*
 * Runs tables of inputs through the conversions between seconds, milliseconds, dates and their
 * texts, and through the quarter, digit and placeholder helpers. The tests share no state and can
 * run in any order. Much of the weight lies on odd input, where the helpers are expected to return
 * a fallback value or leave text as it stands.
 */
#include "core/config/time_texts.h"

#include <ctime>

#include <gtest/gtest.h>

#include "core/config/message_texts.h"
#include "core/config/text_format.h"
#include "core/config/time_span.h"

namespace kelvane::core {
namespace {

TEST(TimeStrToSecondsTest, ConvertsAndNeverThrows) {
  struct Case {
    const char* text;
    int seconds;
  };
  // A field out of range counts as zero and the others still add up: "25:10:10" gives 10 * 60 + 10
  // = 610. Text of another shape, such as one-digit fields, gives 0 altogether. Blanks around the
  // text are ignored.
  const Case cases[] = {
      {"00:00:00", 0},   {"01:02:03", 3723},  {"23:59:59", 86399}, {"  10:00:01 ", 36001},
      {"25:10:10", 610}, {"10:60:10", 36010}, {"10:10:60", 36600}, {"", 0},
      {"1:2:3", 0},      {"ab:cd:ef", 0},     {"12:3", 0},         {"-1:00:00", 0},
      {"12:34:5x", 0},   {"\t", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TimeStrToSeconds(c.text), c.seconds) << c.text;
}

TEST(SecondsToDurationTextTest, DaysAndEdges) {
  struct Case {
    long long seconds;
    const char* text;
  };
  // 90061 is 86400 + 3661, hence one day and 01:01:01. The day part appears from 86400 on, with
  // the plural word from two days, and a negative count is shown as zero.
  const Case cases[] = {
      {0, "00:00:00"},           {59, "00:00:59"},
      {86399, "23:59:59"},       {86400, "1 day 00:00:00"},
      {90061, "1 day 01:01:01"}, {172800, "2 days 00:00:00"},
      {-5, "00:00:00"},          {10LL * 86400 + 3661, "10 days 01:01:01"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SecondsToDurationText(c.seconds, "day", "days"), c.text) << c.seconds;
  // The default texts give the day word between blanks.
  EXPECT_EQ(SecondsToDurationText(90061, MessageTexts::Defaults()), "1 天 01:01:01");
}

TEST(LocalStampTextTest, EveryFieldZeroPadded) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* stamp;
    const char* day_folder;
    const char* session;
  };
  // The session stamp is the short form, with a two-digit year and no underscore.
  const Case cases[] = {
      {2026, 3, 4, 5, 6, 7, "20260304_050607", "20260304", "260304050607"},
      {2009, 12, 31, 23, 59, 59, "20091231_235959", "20091231", "091231235959"},
  };
  for (const Case& c : cases) {
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    // Lets mktime decide on daylight saving. The time is built as local time, the same way the
    // texts show it, so the case holds in whatever zone the test runs.
    tm.tm_isdst = -1;
    const DateTime t = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    EXPECT_EQ(StampText(t), c.stamp);
    EXPECT_EQ(DayFolderText(t), c.day_folder);
    EXPECT_EQ(SessionStampText(t), c.session);
  }
}

TEST(MillisecondsToTimeStrTest, DropsWholeDays) {
  EXPECT_EQ(MillisecondsToTimeStr(0), "00:00:00");
  // Milliseconds are cut off, not rounded: 3723999 counts as 3723 seconds.
  EXPECT_EQ(MillisecondsToTimeStr(3723999), "01:02:03");
  EXPECT_EQ(MillisecondsToTimeStr(86400000LL + 61000), "00:01:01");
}

TEST(QuarterTest, EveryMonth) {
  const int first[] = {1, 1, 1, 4, 4, 4, 7, 7, 7, 10, 10, 10};
  for (int m = 1; m <= 12; ++m) {
    EXPECT_EQ(QuarterFirstMonth(m), first[m - 1]) << m;
    EXPECT_EQ(QuarterLastMonth(m), first[m - 1] + 2) << m;
  }
}

TEST(IsAllDigitsTest, TrimmedDigitsOnly) {
  // An empty text passes, so callers needing a number must check for emptiness themselves.
  EXPECT_TRUE(IsAllDigits(""));
  EXPECT_TRUE(IsAllDigits(" 0123456789 "));
  EXPECT_FALSE(IsAllDigits("12 34"));
  EXPECT_FALSE(IsAllDigits("+123"));
  EXPECT_FALSE(IsAllDigits("١٢"));  // digits of other scripts do not count
}

TEST(FormatTextTest, FillsInOrderAndToleratesMismatch) {
  EXPECT_EQ(FormatText("[%s] 振铃[第%d次]", {"Line 1", std::int64_t{3}}), "[Line 1] 振铃[第3次]");
  // A translated text asking for more than it is given must not crash.
  EXPECT_EQ(FormatText("%d %d %s", {std::int64_t{7}}), "7 %d %s");
  EXPECT_EQ(FormatText("%s", {std::int64_t{-42}}), "-42");
  // A doubled percent sign becomes one, while an unknown placeholder and a lone sign at the end
  // are copied unchanged.
  EXPECT_EQ(FormatText("100%% %x %", {"a"}), "100% %x %");
  EXPECT_EQ(FormatText("no placeholders", {"extra", std::int64_t{1}}), "no placeholders");
  EXPECT_EQ(FormatText("%d", {std::int64_t{1234567}}), "1234567");  // no digit grouping
}

}  // namespace
}  // namespace kelvane::core
