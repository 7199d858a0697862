#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::core {

struct MessageTexts;

// Local date "yyyy-mm-dd" and time "hh:nn:ss" of a wall-clock moment.
std::string LocalDateText(std::chrono::system_clock::time_point t);
std::string LocalTimeText(std::chrono::system_clock::time_point t);

// The time of day of `ms` milliseconds as "hh:nn:ss" (whole days dropped).
std::string MillisecondsToTimeStr(long long ms);

// "hh:nn:ss", preceded by the day count, the day word (`day_word` for one day,
// `days_word` for more) between blanks when the span is a day or longer.
// Negative spans count as 0.
std::string SecondsToDurationText(long long seconds, std::string_view day_word,
                                  std::string_view days_word);
// The same with the day words `Report.Day` and `Report.Days` of `texts`.
std::string SecondsToDurationText(long long seconds, const MessageTexts& texts);

// "hh:nn:ss" to seconds: the trimmed text's first two characters are the hours,
// the fourth and fifth the minutes, the last two the seconds; an hour outside
// 0..23 or a minute or second outside 0..59 counts 0. A text that is too short
// or whose parts are not decimal numbers gives 0; it never throws.
int TimeStrToSeconds(std::string_view text);
// Seconds of a time of day "hh:nn:ss" (hours 0..23; "h:n:s" and "hh:nn" are
// read too); empty when the text is not a time.
std::optional<int> TimeStrToSecondsChecked(std::string_view text);

// First and last month of the quarter of month `m` (1..12).
int QuarterFirstMonth(int m);
int QuarterLastMonth(int m);

// True when the trimmed text has only the digits 0-9 (true for an empty text).
bool IsAllDigits(std::string_view text);

// Text with leading and trailing blanks and control characters removed.
std::string_view TrimText(std::string_view text);

}  // namespace kelvane::core
