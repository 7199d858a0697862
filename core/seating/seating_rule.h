#pragma once

#include <chrono>

namespace kelvane::core {

struct AAutoSeatingParams;

// The template that the automatic seating rules choose at local time `now`;
// -1 when none. By the hours of the day, the first enabled section (1 to 4)
// with From <= now <= To gives its template, and no section means none:
// the weekdays are not consulted then. Otherwise, by the days of the week,
// the template of now's weekday (Monday the first). The section times are
// compared as times of day, so "8:00:00" equals "08:00:00"; a section with
// a time that does not read as one, or whose From is after its To, never
// applies.
int ChooseSeatingTemplate(const AAutoSeatingParams& params, std::chrono::local_seconds now);

// The local time of a wall-clock moment.
std::chrono::local_seconds ToLocalSeconds(std::chrono::system_clock::time_point t);

}  // namespace kelvane::core
