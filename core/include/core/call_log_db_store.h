#pragma once

#include "core/call_log_store.h"

namespace kelvane::core {

class CallLogDb;
class CoreState;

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

// The line properties (System/linepro.ini) and box working times
// (System/devpro.ini) into the tables; the loader InitDevices runs.
void LoadDeviceProperties(CoreState& state);

}  // namespace kelvane::core
