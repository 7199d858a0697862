#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/call_log_info.h"

namespace kelvane::core {

// Call records that wait for the call-record database, in a file of their
// own: a CallLogTable file (one row per record, every stored column), whose
// row IDs give the order they came in. Every change is committed and flushed
// to the disk before it returns, so that a record kept here survives a crash
// or a restart. The file is created by the first Append. Results are false
// (or an empty optional) when the file cannot be written or read; `error`
// then receives the driver's text.
class PendingCallLog {
 public:
  explicit PendingCallLog(std::filesystem::path file);

  const std::filesystem::path& File() const { return file_; }

  // Adds the records in their order, in one transaction.
  bool Append(std::span<const ACallLogInfo> records, std::string* error = nullptr);
  // Every waiting record, oldest first; ID is its place in the file. Empty
  // when there is no file.
  std::optional<std::vector<ACallLogInfo>> Load(std::string* error = nullptr);
  // Removes the record of `id` (an ID from Load).
  bool Remove(int id, std::string* error = nullptr);
  // Sets the note of the waiting records of `seq_id`; how many there were,
  // 0 also when there is no file, -1 when the file cannot be written.
  int UpdateNoteBySeqId(std::string_view seq_id, std::string_view note);

 private:
  std::filesystem::path file_;
};

}  // namespace kelvane::core
