/*
 * Picks a seating template ID for a local time, after ToLocalSeconds has turned the wall-clock
 * moment into one. Hour sections take precedence over weekdays.
 */
#include "core/seating/seating_rule.h"

#include <ctime>

#include "core/config/settings.h"
#include "core/config/time_texts.h"

namespace kelvane::core {

int ChooseSeatingTemplate(const AAutoSeatingParams& params, std::chrono::local_seconds now) {
  using namespace std::chrono;
  const local_days day = floor<days>(now);
  if (params.ByHoursOfDay) {
    const auto second_of_day = static_cast<int>((now - day).count());
    for (const ATimeSecSeating& section : params.TimeSec) {
      if (!section.Enable) continue;
      const auto from = TimeStrToSecondsChecked(section.From);
      const auto to = TimeStrToSecondsChecked(section.To);
      // Both ends count and the first match wins: with 08:00:00 to 12:00:00, second 43200 still
      // matches.
      if (from && to && *from <= second_of_day && second_of_day <= *to) return section.TempID;
    }
    return -1;
  }
  if (params.ByDaysOfWeek) {
    const unsigned iso_weekday = weekday(day).iso_encoding();  // Monday 1 .. Sunday 7
    // The array starts at Monday, so Sunday (7) reads index 6.
    return params.DayTempID[iso_weekday - 1];
  }
  return -1;
}

std::chrono::local_seconds ToLocalSeconds(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const std::time_t secs = system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  // tm_gmtoff is seconds east of UTC: 3600 turns 12:00 into 13:00.
  return local_seconds(floor<seconds>(t.time_since_epoch())) + seconds(tm.tm_gmtoff);
}

}  // namespace kelvane::core
