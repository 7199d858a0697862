/*
 * Gets the calendar date by parsing the text that core::LocalDateText makes of the clock's time.
 */
#include "web/local_today.h"

#include <cstdio>
#include <string>

#include "core/config/time_texts.h"
#include "platform/clock.h"

namespace kelvane::web {

std::chrono::year_month_day LocalToday(const platform::Clock& clock) {
  const std::string text = core::LocalDateText(clock.now());
  int y = 1970;
  unsigned m = 1, d = 1;
  // Fields that sscanf cannot read keep their defaults, which together are 1970-01-01.
  std::sscanf(text.c_str(), "%d-%u-%u", &y, &m, &d);
  return std::chrono::year_month_day{std::chrono::year(y), std::chrono::month(m),
                                     std::chrono::day(d)};
}

}  // namespace kelvane::web
