#pragma once

#include <string>

#include "core/model/channel_table.h"

namespace kelvane::core {

// Whole seconds from `then` to `now`, each first rounded to the nearest second.
long long SecondsSince(DateTime then, DateTime now);
// The absolute difference of two moments in whole seconds, cut.
long long SpanSeconds(DateTime a, DateTime b);
// A duration from `from` to `to` as "hh:nn:ss" of its time-of-day part
// (whole days dropped, milliseconds cut; a negative duration gives 00:00:00).
std::string DurationText(DateTime from, DateTime to);

// Local time texts of a moment.
std::string StampText(DateTime t);         // "yyyymmdd_hhnnss"
std::string DayFolderText(DateTime t);     // "yyyymmdd"
std::string SessionStampText(DateTime t);  // "yymmddhhnnss"
int LocalMinute(DateTime t);
// The moment `days` calendar days before `t` (local time).
DateTime DaysBefore(DateTime t, int days);

}  // namespace kelvane::core
