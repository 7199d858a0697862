#pragma once

#include "core/db/call_log_store.h"

namespace kelvane::core {

class CallLogDb;

// The call-record store over the configured call-record database.
class CallLogDbStore final : public CallLogStore {
 public:
  explicit CallLogDbStore(CallLogDb& db);

  int Insert(const ACallLogInfo& record) override;
  int UpdateNoteBySeqId(std::string_view seq_id, std::string_view note) override;
  std::optional<std::vector<StoredRecordFile>> OldestUnlocked(int n) override;
  int Delete(int id) override;
  int DeleteBefore(std::string_view date) override;
  bool Compact(const std::filesystem::path& file) override;

 private:
  CallLogDb& db_;
};

}  // namespace kelvane::core
