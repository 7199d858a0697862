/*
 * Writes a moment as zero-padded text, so that comparing two such texts as strings orders them in
 * time; 2024-03-05 with 3661 seconds gives "2024-03-0501:01:01".
 */
#include "core/records/search_period.h"

#include <cstdio>

namespace kelvane::core::records {

std::string MomentText(const SearchMoment& moment) {
  const long long seconds = moment.time.count();
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u%02lld:%02lld:%02lld",
                static_cast<int>(moment.date.year()), static_cast<unsigned>(moment.date.month()),
                static_cast<unsigned>(moment.date.day()), seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return buf;
}

}  // namespace kelvane::core::records
