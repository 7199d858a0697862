#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/call_log_info.h"

namespace kelvane::core {
class CallLogDb;
}

namespace kelvane::core::backup {

// The rows of CallLogTable that match a fixed condition, read a batch at a
// time by rising ID, up to the highest matching ID there was when the walk
// began: rows stored meanwhile are not part of it. CallLogDbLock is held for
// each read only, so that the caller copies files and asks questions
// without it and the recorder's inserts go on.
class CallLogBatches {
 public:
  // `condition` is plain SQL without values ("BackUpFlag <> 1").
  CallLogBatches(CallLogDb& db, std::string condition, int batch_rows);

  // Counts the rows and notes the highest ID; false when the database cannot
  // be reached or the count fails.
  bool Start();
  std::size_t Total() const { return total_; }
  // The next batch, empty at the end; nullopt when the database fails.
  std::optional<std::vector<ACallLogInfo>> Next();

 private:
  CallLogDb& db_;
  const std::string condition_;
  const int batch_rows_;
  std::size_t total_ = 0;
  long long last_id_ = 0;
  long long max_id_ = 0;
};

// Sets BackUpFlag = 1 on the rows of `ids` of the configured database, in
// one transaction under CallLogDbLock. False when it failed (no row
// changed then).
bool FlagBackedUp(CallLogDb& db, std::span<const int> ids);

}  // namespace kelvane::core::backup
