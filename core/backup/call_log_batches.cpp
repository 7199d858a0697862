/*
 * Walks matching call records in batches by ID and marks records as backed up. Start must succeed
 * first: it fixes the upper ID bound, and Next moves last_id_ towards it until nothing is left.
 * Each database access takes CallLogDbLock and connects anew through ConnectCallLogDB, and
 * database exceptions become return values.
 */
#include "core/backup/call_log_batches.h"

#include <mutex>

#include <soci/soci.h>

#include "core/db/call_log_db.h"
#include "core/db/call_log_rows.h"

namespace kelvane::core::backup {

CallLogBatches::CallLogBatches(CallLogDb& db, std::string condition, int batch_rows)
    : db_(db), condition_(std::move(condition)), batch_rows_(batch_rows) {}

bool CallLogBatches::Start() {
  std::lock_guard lock(db_.CallLogDbLock);
  if (db_.ConnectCallLogDB() != 0) return false;
  try {
    long long count = 0;
    long long max_id = 0;
    // max(ID) is null when no row matches; the indicator absorbs that, and max_id_ 0 makes Next
    // end at once.
    soci::indicator max_ind = soci::i_ok;
    db_.Connection() << "select count(*), max(ID) from CallLogTable where " + condition_,
        soci::into(count), soci::into(max_id, max_ind);
    total_ = count > 0 ? static_cast<std::size_t>(count) : 0;
    max_id_ = max_ind == soci::i_ok ? max_id : 0;
    last_id_ = 0;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<std::vector<ACallLogInfo>> CallLogBatches::Next() {
  std::vector<ACallLogInfo> batch;
  if (last_id_ >= max_id_) return batch;
  std::lock_guard lock(db_.CallLogDbLock);
  if (db_.ConnectCallLogDB() != 0) return std::nullopt;
  try {
    // Paging by ID instead of by offset means that rows which stop matching between reads shift
    // nothing. With IDs 1 to 1200 and batches of 500, last_id_ goes 0, 500, 1000, 1200. The
    // condition is joined without brackets, so a top-level "or" in it would escape the ID bounds.
    const std::string sql =
        db_.Dialect().LimitedSelect("* from CallLogTable where " + condition_ +
                                        " and ID > :last and ID <= :max order by ID asc",
                                    batch_rows_);
    const long long last = last_id_;
    const long long max = max_id_;
    soci::rowset<soci::row> rows =
        (db_.Connection().prepare << sql, soci::use(last, "last"), soci::use(max, "max"));
    for (const soci::row& row : rows)
      batch.push_back(CallLogFromRow(row));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (batch.empty()) {
    // The remaining rows may have vanished since Start, so an empty read ends the walk.
    last_id_ = max_id_;
  } else {
    last_id_ = batch.back().ID;
  }
  return batch;
}

bool FlagBackedUp(CallLogDb& db, std::span<const int> ids) {
  if (ids.empty()) return true;
  std::lock_guard lock(db.CallLogDbLock);
  if (db.ConnectCallLogDB() != 0) return false;
  try {
    soci::session& s = db.Connection();
    soci::transaction tr(s);
    // The statement is bound to this variable by reference, so assigning a new ID suffices for the
    // next execute. Leaving before commit rolls the transaction back.
    int id = 0;
    soci::statement update =
        (s.prepare << "update CallLogTable set BackUpFlag = 1 where ID = :id", soci::use(id));
    for (const int each : ids) {
      id = each;
      update.execute(true);
    }
    tr.commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kelvane::core::backup
