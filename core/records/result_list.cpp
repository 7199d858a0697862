#include "core/records/result_list.h"

#include <algorithm>

#include "core/views/call_cell_text.h"

namespace kelvane::core::records {

void ResultList::Append(std::vector<ACallLogInfo>&& batch) {
  order_.reserve(order_.size() + batch.size());
  for (ACallLogInfo& record : batch) {
    order_.push_back(static_cast<std::uint32_t>(records_.size()));
    records_.push_back(std::move(record));
  }
  batch.clear();
}

void ResultList::Clear() {
  records_.clear();
  order_.clear();
  records_.shrink_to_fit();
  order_.shrink_to_fit();
}

bool ResultList::Sort(std::string_view column, bool ascending) {
  const CallRecordCompare compare = CallRecordComparator(column);
  if (compare == nullptr) return false;
  std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
    const int result = compare(records_[a], records_[b]);
    return ascending ? result < 0 : result > 0;
  });
  return true;
}

void ColumnSortDirections::Reset() {
  descending_ = 0;
}

bool ColumnSortDirections::Toggle(int column) {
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
