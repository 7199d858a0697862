/*
 * Tells whether the line filter narrows a search; an empty list makes any_of false.
 */
#include "core/records/search_conditions.h"

#include <algorithm>

namespace kelvane::core::records {

bool LineFilter::Active() const {
  return enabled &&
         std::any_of(items.begin(), items.end(), [](const LineFilterItem& i) { return i.checked; });
}

}  // namespace kelvane::core::records
