#pragma once

#include <chrono>

#include "core/records/search_period.h"

namespace kelvane::core::records {

// The period presets of the search panel's date button.
enum class DatePreset {
  kToday,
  kYesterday,
  kThisWeek,
  kLastWeek,
  kThisMonth,
  kLastMonth,
  kThisQuarter,
  kLastQuarter,
  kThisYear,
  kLastYear,
};

// The whole days of `preset` seen from `today`, from 00:00:00 of the first
// day to 23:59:59 of the last. Weeks run Monday to Sunday.
SearchPeriod PresetPeriod(DatePreset preset, std::chrono::year_month_day today);

}  // namespace kelvane::core::records
