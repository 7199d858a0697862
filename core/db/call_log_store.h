#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/call_log_info.h"

namespace kelvane::core {

// A stored record as the disk-full cleaning needs it.
struct StoredRecordFile {
  int ID = 0;
  std::string WaveFilePath;
  int CallType = call_type::kIncoming;
};

// The call-record database as the recording core uses it. Results: 0 done,
// -1 (or an empty optional) not; a failure is never reported as success.
class CallLogStore {
 public:
  virtual ~CallLogStore() = default;

  virtual int Insert(const ACallLogInfo& record) = 0;
  virtual int UpdateNoteBySeqId(std::string_view seq_id, std::string_view note) = 0;
  // The `n` oldest records (by StartDate, StartTime) that are not locked
  // (VIFlag 1); empty optional when the database cannot be reached.
  virtual std::optional<std::vector<StoredRecordFile>> OldestUnlocked(int n) = 0;
  virtual int Delete(int id) = 0;
  // Deletes every record whose StartDate ("yyyy-mm-dd") is before `date`.
  virtual int DeleteBefore(std::string_view date) = 0;
  // Compacts a call-record file in place; false leaves it as it was.
  virtual bool Compact(const std::filesystem::path& file) = 0;
};

}  // namespace kelvane::core
