#pragma once

#include <optional>
#include <string>

namespace kelvane::core::records {

// The order of a web result: record ID descending after a new search, or a
// sortable column of the result table.
struct WebResultOrder {
  int Column = 0;  // 0: record ID descending; else a column number with a sort order
  bool Ascending = false;
  // The tie-break by StartDate and StartTime: ascending when the date
  // column's sort direction was 0 at the time the order was chosen.
  bool TieAscending = false;

  friend bool operator==(const WebResultOrder&, const WebResultOrder&) = default;
};

// Whether column number `column` (of the header links) has a sort order.
bool IsSortableWebColumn(int column);

// The ORDER BY list of `order` (without the words "order by"), from a fixed
// table: never any text of a request. Empty when the column has no order.
std::optional<std::string> WebOrderByList(const WebResultOrder& order);

}  // namespace kelvane::core::records
