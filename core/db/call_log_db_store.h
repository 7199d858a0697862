#pragma once

#include <functional>
#include <mutex>

#include "core/db/call_log_store.h"
#include "core/db/pending_call_log.h"

namespace kelvane::core {

class CallLogDb;

// What the store tells about the records that wait for the database.
struct PendingCallsReport {
  // A record whose insert failed is kept (it was, before its failure was
  // logged); `waiting` records wait now.
  std::function<void(int waiting)> kept;
  // `stored` waiting records went into the database; `waiting` still wait.
  std::function<void(int stored, int waiting)> stored;
};

// The call-record store over the configured call-record database. A record
// whose insert fails is not lost: it is kept in System/PendingCalls.dat of
// the home folder (flushed to the disk before the failure is logged) and
// waits there, across restarts, until StorePending stores it.
class CallLogDbStore final : public CallLogStore {
 public:
  explicit CallLogDbStore(CallLogDb& db, PendingCallsReport report = {});

  // -1 when the record is not in the database, kept or not.
  int Insert(const ACallLogInfo& record) override;
  int InsertBatch(std::span<const ACallLogInfo> records) override;
  // The note goes to a waiting record of the session too.
  int UpdateNoteBySeqId(std::string_view seq_id, std::string_view note) override;
  std::optional<std::vector<StoredRecordFile>> OldestUnlocked(int n) override;
  int Delete(int id) override;
  int DeleteBefore(std::string_view date) override;
  bool Compact(const std::filesystem::path& file) override;

  // How many records wait (read from the file when the store was made; 1
  // while the file could not be read).
  int Waiting() const;
  // Stores the waiting records in the order they came, each once (a record
  // whose session already has a row is not stored again), and removes each
  // from the file only once the database has it. Stops at the first record
  // that fails, quietly: its failure was logged when it was kept. How many
  // were stored.
  int StorePending();

 private:
  // Keeps `record` in the file, then logs `failure` (and a failure to keep
  // it); -1.
  int Keep(const ACallLogInfo& record, std::vector<std::string> failure);

  CallLogDb& db_;
  const PendingCallsReport report_;
  mutable std::mutex pending_mutex_;  // taken before CallLogDbLock, never after
  PendingCallLog pending_;            // under pending_mutex_
  int waiting_ = 0;                   // under pending_mutex_
};

}  // namespace kelvane::core
