#pragma once

#include <chrono>

namespace kelvane::platform {
class Clock;
}

namespace kelvane::web {

// The local date of `clock`'s wall time: the day the date presets of the web
// forms are seen from.
std::chrono::year_month_day LocalToday(const platform::Clock& clock);

}  // namespace kelvane::web
