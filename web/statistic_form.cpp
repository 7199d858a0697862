/*
 * Turns the period fields of a statistics request into two moment texts. A custom choice has both
 * typed times checked and brought to the joined form, a named one is worked out from today, and
 * what matches neither stays kNone.
 */
#include "web/statistic_form.h"


#include "core/config/time_texts.h"
#include "core/records/date_presets.h"
#include "web/date_preset_names.h"
#include "web/web_request.h"

namespace kelvane::web {
namespace {

using core::records::DatePreset;

// The decimal number of `text`, which must be digits only; -1 otherwise.
int Digits(std::string_view text) {
  int value = 0;
  // The callers pass two or four characters, so the value stays far below the limit of int; an
  // empty text would give 0.
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<std::string> JoinedMomentText(std::string_view text) {
  text = core::TrimText(text);
  std::string joined(text);
  // "yyyy-MM-dd hh:nn:ss": exactly one blank between date and time.
  if (joined.size() == 19) {
    if (joined[10] != ' ') return std::nullopt;
    // "2024-02-29 08:05:00" becomes "2024-02-2908:05:00": 18 characters, with the colons now at 12
    // and 15.
    joined.erase(10, 1);
  }
  if (joined.size() != 18 || joined[4] != '-' || joined[7] != '-' || joined[12] != ':' ||
      joined[15] != ':') {
    return std::nullopt;
  }
  const int year = Digits(std::string_view(joined).substr(0, 4));
  const int month = Digits(std::string_view(joined).substr(5, 2));
  const int day = Digits(std::string_view(joined).substr(8, 2));
  const int hour = Digits(std::string_view(joined).substr(10, 2));
  const int minute = Digits(std::string_view(joined).substr(13, 2));
  const int second = Digits(std::string_view(joined).substr(16, 2));
  // Must come before the casts to unsigned below, which would turn -1 into a huge number.
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // ok() knows month lengths and leap years: 2023-02-29 is refused, 2024-02-29 passes.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return joined;
}

StatisticPeriod ReadStatisticPeriod(const WebRequest& request, std::chrono::year_month_day today) {
  StatisticPeriod period;
  const std::string choice(core::TrimText(request.Param("seltime")));
  if (choice == "custom") {
    const auto from = JoinedMomentText(request.Param("fromtome"));
    const auto to = JoinedMomentText(request.Param("timeto"));
    // One bad time spoils the whole choice; from and to both stay empty.
    if (!from || !to) {
      period.kind = StatisticPeriod::Kind::kBadTime;
      return period;
    }
    period.kind = StatisticPeriod::Kind::kPeriod;
    period.from = *from;
    period.to = *to;
    return period;
  }
  // The statistics form offers no quarters.
  const auto preset = DatePresetNamed(choice);
  // A quarter is treated like an unknown choice: the period stays kNone with empty texts.
  if (preset && *preset != DatePreset::kThisQuarter && *preset != DatePreset::kLastQuarter) {
    const auto days = core::records::PresetPeriod(*preset, today);
    period.kind = StatisticPeriod::Kind::kPeriod;
    period.from = core::records::MomentText(days.from);
    period.to = core::records::MomentText(days.to);
  }
  return period;
}

}  // namespace kelvane::web
