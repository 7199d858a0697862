/*
 * Implements CallLogStore on a plain vector that tests can read and change directly. Insert
 * numbers the rows, and the note, listing and delete operations work on the same vector but fail
 * without touching it while reachable is false. There is no locking, so use from several threads
 * needs outside synchronization.
 */
#pragma once

#include <algorithm>
#include <set>
#include <vector>

#include "core/db/call_log_store.h"

namespace kelvane::core::testing {

// Call records kept in memory, with switches that make operations fail.
class MemoryCallLogStore final : public CallLogStore {
 public:
  std::vector<ACallLogInfo> rows;
  bool reachable = true;
  std::set<int> undeletable;  // IDs whose Delete fails
  std::vector<std::filesystem::path> compacted;

  int Insert(const ACallLogInfo& record) override {
    ACallLogInfo row = record;
    row.ID = next_id_++;
    rows.push_back(row);
    return 0;
  }
  int UpdateNoteBySeqId(std::string_view seq_id, std::string_view note) override {
    if (!reachable) return -1;
    for (auto& row : rows)
      if (row.SeqID == seq_id) row.CNote = std::string(note);
    // A seq_id that matches no row also counts as success.
    return 0;
  }
  std::optional<std::vector<StoredRecordFile>> OldestUnlocked(int n) override {
    if (!reachable) return std::nullopt;
    std::vector<ACallLogInfo> sorted;
    for (const auto& row : rows)
      if (row.VIFlag != 1) sorted.push_back(row);
    // Year-first, zero-padded text sorts by time, and rows with equal stamps keep their insertion
    // order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      return a.StartDate + a.StartTime < b.StartDate + b.StartTime;
    });
    std::vector<StoredRecordFile> out;
    for (const auto& row : sorted) {
      // Tested before adding, so an n of 0 gives an empty list, unlike the nullopt of a failure.
      if (static_cast<int>(out.size()) >= n) break;
      out.push_back({row.ID, row.WaveFilePath, row.CallType});
    }
    return out;
  }
  int Delete(int id) override {
    if (!reachable || undeletable.contains(id)) return -1;
    std::erase_if(rows, [id](const auto& row) { return row.ID == id; });
    return 0;
  }
  int DeleteBefore(std::string_view date) override {
    if (!reachable) return -1;
    // The given date itself stays: 2024-05-06 removes rows of 2024-05-05 but none of 2024-05-06.
    std::erase_if(rows, [date](const auto& row) { return row.StartDate < date; });
    return 0;
  }
  bool Compact(const std::filesystem::path& file) override {
    compacted.push_back(file);
    return true;
  }

 private:
  int next_id_ = 1;
};

}  // namespace kelvane::core::testing
