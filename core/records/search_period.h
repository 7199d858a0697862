#pragma once

#include <chrono>
#include <string>

namespace kelvane::core::records {

// A date with a time of day, as the search panel's date and time pickers hold it.
struct SearchMoment {
  std::chrono::year_month_day date;
  std::chrono::seconds time{0};  // since midnight, 0 .. 86399

  friend bool operator==(const SearchMoment&, const SearchMoment&) = default;
};

// The period of a search; both ends are included.
struct SearchPeriod {
  SearchMoment from;
  SearchMoment to;

  friend bool operator==(const SearchPeriod&, const SearchPeriod&) = default;
};

// "yyyy-mm-ddhh:nn:ss": the text that the joined StartDate and StartTime of a
// record compare with.
std::string MomentText(const SearchMoment& moment);

}  // namespace kelvane::core::records
