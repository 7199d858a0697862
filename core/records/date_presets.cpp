/*
 * Turns a preset and a calendar day into the first and last moment of a period. PresetPeriod moves
 * two day counts, both starting at the given day, and converts them back to calendar dates only at
 * the end, so steps across a month or year border need no special case. No clock is read: the
 * result depends on the arguments alone.
 */
#include "core/records/date_presets.h"

#include "core/config/time_texts.h"

namespace kelvane::core::records {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr std::chrono::seconds kLastSecond{23 * 3600 + 59 * 60 + 59};

int DayOfMonth(sys_days d) {
  return static_cast<int>(static_cast<unsigned>(year_month_day(d).day()));
}

int DayOfYear(sys_days d) {
  const year_month_day ymd(d);
  return static_cast<int>((d - sys_days(ymd.year() / std::chrono::January / 1)).count()) + 1;
}

sys_days FirstOfMonth(std::chrono::year y, int month) {
  return sys_days(y / std::chrono::month(static_cast<unsigned>(month)) / 1);
}

// The last day of the month that starts on `first`.
sys_days LastOfMonth(sys_days first) {
  // 31 days after the first always lies in the next month, so going back by its day number gives
  // day 0 of that month: 1 February 2023 leads to 4 March, and 4 days back is 28 February.
  const sys_days later = first + days(31);
  return later - days(DayOfMonth(later));
}

}  // namespace

SearchPeriod PresetPeriod(DatePreset preset, year_month_day today_ymd) {
  const sys_days today(today_ymd);
  const int weekday = static_cast<int>(std::chrono::weekday(today).iso_encoding());  // Monday 1
  const std::chrono::year year = today_ymd.year();
  const int month = static_cast<int>(static_cast<unsigned>(today_ymd.month()));
  sys_days from = today;
  sys_days to = today;
  switch (preset) {
    case DatePreset::kToday:
      break;
    case DatePreset::kYesterday:
      from = to = today - days(1);
      break;
    case DatePreset::kThisWeek:
      from = today - days(weekday - 1);
      // The difference is zero or negative, so this moves forward to Sunday: on a Wednesday (3)
      // the week runs from 2 days back to 4 days ahead.
      to = today - days(weekday - 7);
      break;
    case DatePreset::kLastWeek:
      from = today - days(weekday - 1 + 7);
      to = today - days(weekday);
      break;
    case DatePreset::kThisMonth:
      from = today - days(DayOfMonth(today) - 1);
      to = LastOfMonth(from);
      break;
    case DatePreset::kLastMonth:
      to = today - days(DayOfMonth(today));
      from = to - days(DayOfMonth(to) - 1);
      break;
    case DatePreset::kThisQuarter:
      from = FirstOfMonth(year, QuarterFirstMonth(month));
      to = LastOfMonth(FirstOfMonth(year, QuarterLastMonth(month)));
      break;
    case DatePreset::kLastQuarter: {
      // The day before this quarter carries the right year with it: from February 2024 it is 31
      // December 2023, so the start becomes 1 October 2023.
      to = FirstOfMonth(year, QuarterFirstMonth(month)) - days(1);
      const year_month_day end(to);
      from = FirstOfMonth(end.year(),
                          QuarterFirstMonth(static_cast<int>(static_cast<unsigned>(end.month()))));
      break;
    }
    case DatePreset::kThisYear:
      from = today - days(DayOfYear(today) - 1);
      // 366 days reach 1 January after a leap year and 2 January after any other; taking off that
      // day's number gives 31 December in both cases.
      to = from + days(366);
      to -= days(DayOfYear(to));
      break;
    case DatePreset::kLastYear:
      from = sys_days((year - std::chrono::years(1)) / std::chrono::January / 1);
      to = sys_days((year - std::chrono::years(1)) / std::chrono::December / 31);
      break;
  }
  return SearchPeriod{{year_month_day(from), std::chrono::seconds(0)},
                      {year_month_day(to), kLastSecond}};
}

}  // namespace kelvane::core::records
