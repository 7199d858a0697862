/*
 * Ties the date preset menu to its presets in one table and converts dates and times of day
 * between Qt's types and std::chrono's. The conversions come in opposite pairs, with times counted
 * as seconds from midnight.
 */
#pragma once

#include <QDate>
#include <QTime>
#include <array>
#include <chrono>

#include "core/records/date_presets.h"

namespace kelvane::desktop {

// The items of a preset menu: object name, built-in caption and preset.
struct PresetItem {
  const char* name;
  const char* caption;
  core::records::DatePreset preset;
};
// The array size must match the entries: with fewer, the rest would hold null names and captions.
inline constexpr std::array<PresetItem, 10> kPresetItems{{
    {"NodeToday", "今天", core::records::DatePreset::kToday},
    {"NodeYesterday", "昨天", core::records::DatePreset::kYesterday},
    {"NodeThisWeek", "这星期", core::records::DatePreset::kThisWeek},
    {"NodeLastWeek", "上星期", core::records::DatePreset::kLastWeek},
    {"NodeThisMonth", "这个月", core::records::DatePreset::kThisMonth},
    {"NodeLastMonth", "上个月", core::records::DatePreset::kLastMonth},
    {"NodeThisQuarter", "这季度", core::records::DatePreset::kThisQuarter},
    {"NodeLastQuarter", "上季度", core::records::DatePreset::kLastQuarter},
    {"NodeThisYear", "今年", core::records::DatePreset::kThisYear},
    {"NodeLastYear", "去年", core::records::DatePreset::kLastYear},
}};

inline QDate ToQDate(std::chrono::year_month_day day) {
  // Chrono months and days convert only to unsigned, hence the double casts.
  return {static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
          static_cast<int>(static_cast<unsigned>(day.day()))};
}

// An invalid QDate gives year, month and day 0, so the result is not ok().
inline std::chrono::year_month_day ToDay(const QDate& date) {
  return std::chrono::year_month_day{std::chrono::year(date.year()),
                                     std::chrono::month(static_cast<unsigned>(date.month())),
                                     std::chrono::day(static_cast<unsigned>(date.day()))};
}

inline QTime ToQTime(std::chrono::seconds time) {
  // 3661 seconds give 01:01:01; a full day of 86400 wraps to 00:00:00.
  return QTime(0, 0).addSecs(static_cast<int>(time.count()));
}

inline std::chrono::seconds ToSeconds(const QTime& time) {
  // Milliseconds are dropped, and an invalid time gives 0.
  return std::chrono::seconds(QTime(0, 0).secsTo(time));
}

}  // namespace kelvane::desktop
