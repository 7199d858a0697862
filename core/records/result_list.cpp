/*
 * Holds search results as batches of records plus a table of pointers that gives the shown order.
 * Appending takes over a batch, while sorting and erasing touch only the pointers. A separate bit
 * mask remembers each column's sort direction.
 */
#include "core/records/result_list.h"

#include <algorithm>

#include "core/views/call_cell_text.h"

namespace kelvane::core::records {

void ResultList::Append(std::vector<ACallLogInfo>&& batch) {
  if (batch.empty()) return;
  // A last, partly filled batch would keep room for thousands of records.
  if (batch.capacity() > batch.size() + batch.size() / 4) batch.shrink_to_fit();
  rows_.reserve(rows_.size() + batch.size());
  // The pointers are taken after the shrink above, which may move the records to new memory.
  for (ACallLogInfo& record : batch)
    rows_.push_back(&record);
  batches_.push_back(std::move(batch));  // moving keeps the records where they are
  batch = {};
}

void ResultList::Clear() {
  rows_ = {};
  batches_ = {};
}

void ResultList::Erase(std::size_t first, std::size_t count) {
  // The caller must keep first + count within size(); nothing is checked here.
  const auto from = rows_.begin() + static_cast<std::ptrdiff_t>(first);
  rows_.erase(from, from + static_cast<std::ptrdiff_t>(count));
}

bool ResultList::Sort(std::string_view column, bool ascending) {
  const CallRecordCompare compare = CallRecordComparator(column);
  if (compare == nullptr) return false;
  std::stable_sort(rows_.begin(), rows_.end(), [&](const ACallLogInfo* a, const ACallLogInfo* b) {
    const int result = compare(*a, *b);
    // Descending swaps the test, not the finished order, so equal rows keep their order both ways.
    return ascending ? result < 0 : result > 0;
  });
  return true;
}

void ColumnSortDirections::Reset() {
  descending_ = 0;
}

bool ColumnSortDirections::Toggle(int column) {
  // After a reset, toggling column 2 sets the mask to 4 and returns false. A column out of range
  // changes nothing and returns true.
  Set(column, !Ascending(column));
  return Ascending(column);
}

bool ColumnSortDirections::Ascending(int column) const {
  if (column < 0 || column >= kColumns) return true;
  return (descending_ & (1u << column)) == 0;
}

void ColumnSortDirections::Set(int column, bool ascending) {
  if (column < 0 || column >= kColumns) return;
  if (ascending) {
    descending_ &= ~(1u << column);
  } else {
    descending_ |= 1u << column;
  }
}

}  // namespace kelvane::core::records
