#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/model/call_log_info.h"

namespace kelvane::core::records {

// The records of the last search, row by row, for a list model to read.
// Each appended batch is kept as it came, so a large result grows without
// copying a record; sorting reorders a table of row pointers. Owned and used
// by one thread.
class ResultList {
 public:
  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  // The record shown in `row` (0 <= row < size()).
  const ACallLogInfo& at(std::size_t row) const { return *rows_[row]; }
  ACallLogInfo& at(std::size_t row) { return *rows_[row]; }

  // Adds a search's batch after the rows there are.
  void Append(std::vector<ACallLogInfo>&& batch);
  void Clear();
  // Takes `count` rows from `first` out of the list; their records' memory
  // is given back with their batches at the next Clear.
  void Erase(std::size_t first, std::size_t count);

  // Orders the rows by the column of canonical name `column` through its
  // call-record comparator; rows with equal keys keep their order before the
  // sort, so the result is the same every time. A name without a
  // comparator leaves the order as it is; returns whether it sorted.
  bool Sort(std::string_view column, bool ascending);

 private:
  std::vector<std::vector<ACallLogInfo>> batches_;
  std::vector<ACallLogInfo*> rows_;  // into batches_, in shown order
};

// The sort direction of each list column, by column position: all ascending
// after every search, and each header click turns its column's direction
// first, so that the first click after a search sorts descending.
class ColumnSortDirections {
 public:
  static constexpr int kColumns = 31;

  void Reset();
  // Turns the column's direction and gives the new one: true ascending.
  bool Toggle(int column);
  bool Ascending(int column) const;
  void Set(int column, bool ascending);

 private:
  std::uint32_t descending_ = 0;  // one bit per column
};

}  // namespace kelvane::core::records
