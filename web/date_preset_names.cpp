/*
 * Form values are looked up in a fixed table by exact, case-sensitive comparison, so "Today" finds
 * nothing.
 */
#include "web/date_preset_names.h"

#include <array>

namespace kelvane::web {
namespace {

using core::records::DatePreset;

struct PresetName {
  std::string_view value;
  DatePreset preset;
};
// The size must match the rows: a spare element would have an empty name, and an empty form value
// would then match it.
constexpr std::array<PresetName, 10> kPresets{{
    {"today", DatePreset::kToday},
    {"yesterday", DatePreset::kYesterday},
    {"thisweek", DatePreset::kThisWeek},
    {"lastweek", DatePreset::kLastWeek},
    {"thismonth", DatePreset::kThisMonth},
    {"lastmonth", DatePreset::kLastMonth},
    {"thisquarter", DatePreset::kThisQuarter},
    {"lastquarter", DatePreset::kLastQuarter},
    {"thisyear", DatePreset::kThisYear},
    {"lastyear", DatePreset::kLastYear},
}};

}  // namespace

std::optional<DatePreset> DatePresetNamed(std::string_view value) {
  for (const PresetName& p : kPresets) {
    if (p.value == value) return p.preset;
  }
  return std::nullopt;
}

}  // namespace kelvane::web
