#pragma once

#include <string>
#include <unordered_set>

#include "core/model/call_log_info.h"
#include "core/records/search_conditions.h"

namespace kelvane::core::records {

// Decides, row by row, whether a record passes the line filter: its value for
// the filter's mode (trimmed) must equal the text of a checked item exactly,
// letter case and inner blanks included. Passes everything when the filter
// is not active.
class LineFilterMatcher {
 public:
  explicit LineFilterMatcher(const LineFilter& filter);

  bool Passes(const ACallLogInfo& record) const;

 private:
  bool active_;
  LineFilterMode mode_;
  std::unordered_set<std::string> checked_;
};

}  // namespace kelvane::core::records
