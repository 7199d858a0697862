#pragma once

#include <optional>
#include <string_view>

#include "core/records/date_presets.h"

namespace kelvane::web {

// The date preset that a web form's value names ("today", "yesterday",
// "thisweek", "lastweek", "thismonth", "lastmonth", "thisquarter",
// "lastquarter", "thisyear", "lastyear"); empty for any other value.
std::optional<core::records::DatePreset> DatePresetNamed(std::string_view value);

}  // namespace kelvane::web
