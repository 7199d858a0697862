#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::web {

struct WebRequest;

// The period that a statistics request asks for, from its "seltime" field.
struct StatisticPeriod {
  enum class Kind {
    kPeriod,   // from .. to
    kNone,     // an unknown choice: no period, so nothing is counted
    kBadTime,  // "custom" with a time that is not one
  };
  Kind kind = Kind::kNone;
  std::string from;  // "yyyy-mm-ddhh:nn:ss", both included
  std::string to;
};

// "seltime" (trimmed): "today" ... "lastyear" are whole days seen from
// `today` (weeks Monday to Sunday); "custom" takes the fields "fromtome" and
// "timeto" (see JoinedMomentText), both of which must be good times.
StatisticPeriod ReadStatisticPeriod(const WebRequest& request, std::chrono::year_month_day today);

// A typed date and time, "yyyy-MM-dd hh:nn:ss" or the joined
// "yyyy-MM-ddhh:nn:ss" (blanks around it removed), as the joined text;
// empty unless it is exactly one of those with a real date and a time of day
// 00:00:00 .. 23:59:59.
std::optional<std::string> JoinedMomentText(std::string_view text);

}  // namespace kelvane::web
