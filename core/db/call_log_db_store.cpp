/*
 * Writes call records to the configured database and parks the ones it cannot insert in a file,
 * replayed later from the oldest on. While anything is parked, single inserts join the queue and
 * batches are refused. The file and its count change together under pending_mutex_, which is
 * released before failures are logged or callbacks run. The queries written here take
 * CallLogDbLock, connect, then run, and turn an exception into a failed result.
 */
#include "core/db/call_log_db_store.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <soci/soci.h>

#include "core/db/call_log_db.h"
#include "core/db/sqlite_file.h"

namespace kelvane::core {

CallLogDbStore::CallLogDbStore(CallLogDb& db, PendingCallsReport report)
    : db_(db), report_(std::move(report)), pending_(db.AppDir() / "System" / "PendingCalls.dat") {
  // A file that cannot be read now is read again at the next try.
  const auto records = pending_.Load();
  // An unreadable file counts as one waiting record. With 0, StorePending would return before
  // loading the file again, and new calls would overtake whatever it holds.
  waiting_ = records ? static_cast<int>(records->size()) : 1;
}

int CallLogDbStore::Insert(const ACallLogInfo& record) {
  // Records that wait go in first, so the database gets the calls in the
  // order they ended; while they cannot, the new record waits behind them.
  if (Waiting() > 0) {
    StorePending();
    // The failure list is empty because this record was never tried; a line is logged only if
    // keeping it fails as well.
    if (Waiting() > 0) return Keep(record, {});
  }
  std::vector<std::string> failure;
  if (db_.InsertCallLog(record, &failure) == 0) return 0;
  return Keep(record, std::move(failure));
}

int CallLogDbStore::Keep(const ACallLogInfo& record, std::vector<std::string> failure) {
  int waiting = 0;
  bool kept = false;
  {
    std::lock_guard lock(pending_mutex_);
    std::string error;
    kept = pending_.Append(std::span(&record, 1), &error);
    if (kept) {
      waiting = ++waiting_;
    } else {
      failure.push_back("Keep call record fail(" + error + "): " + record.WaveFilePath);
    }
  }
  db_.LogFailure(failure);
  // Runs after the lock is released, so the callback may call Waiting or StorePending;
  // pending_mutex_ is not recursive.
  if (kept && report_.kept) report_.kept(waiting);
  return -1;
}

int CallLogDbStore::InsertBatch(std::span<const ACallLogInfo> records) {
  // Behind waiting records the single inserts keep the order.
  if (Waiting() > 0) return -1;
  // A failed connection is reported by the single inserts that follow.
  std::vector<std::string> failure;
  return db_.InsertCallLogs(records, &failure);
}

int CallLogDbStore::UpdateNoteBySeqId(std::string_view seq_id, std::string_view note) {
  int waiting = 0;
  {
    // The waiting copy is changed before the row. If StorePending moves the record between the two
    // steps, it already carries the new note; if it moved earlier, the update below can find its
    // row.
    std::lock_guard lock(pending_mutex_);
    if (waiting_ > 0) waiting = pending_.UpdateNoteBySeqId(seq_id, note);
  }
  const int rc = db_.UpdateCallLogNoteBySeqId(seq_id, note);
  return waiting > 0 ? 0 : rc;
}

int CallLogDbStore::Waiting() const {
  std::lock_guard lock(pending_mutex_);
  return waiting_;
}

int CallLogDbStore::StorePending() {
  int stored = 0;
  int waiting = 0;
  {
    // Held for the whole run, so two runs cannot replay the same records and Keep cannot append
    // meanwhile. The inserts take CallLogDbLock inside it, so a caller must not hold that lock.
    std::lock_guard lock(pending_mutex_);
    if (waiting_ == 0) return 0;
    const auto records = pending_.Load();
    if (!records) return 0;
    // The loaded count also replaces the 1 set for an unreadable file. With 3 records and the
    // third failing, stored ends at 2 and waiting_ at 1.
    waiting_ = static_cast<int>(records->size());
    for (const ACallLogInfo& record : *records) {
      std::vector<std::string> failure;
      if (db_.InsertCallLogOnce(record, &failure) != 0) break;
      // Should the removal fail, the record's row is found at the next try.
      if (!pending_.Remove(record.ID)) break;
      ++stored;
      --waiting_;
    }
    waiting = waiting_;
  }
  if (stored > 0 && report_.stored) report_.stored(stored, waiting);
  return stored;
}

std::optional<std::vector<StoredRecordFile>> CallLogDbStore::OldestUnlocked(int n) {
  std::lock_guard lock(db_.CallLogDbLock);
  if (db_.ConnectCallLogDB() != 0) return std::nullopt;
  try {
    soci::session& db = db_.Connection();
    const std::string sql = db_.Dialect().LimitedSelect(
        "ID, WaveFilePath, CallType from CallLogTable where VIFlag <> :locked"
        " order by StartDate asc, StartTime asc",
        n);
    int locked = 1;
    int id = 0;
    std::string path;
    // SOCI throws on a null column without an indicator, so one row lacking a path would fail the
    // whole query.
    soci::indicator path_ind = soci::i_ok;
    int type = 0;
    soci::indicator type_ind = soci::i_ok;
    soci::statement st = (db.prepare << sql, soci::use(locked, "locked"), soci::into(id),
                          soci::into(path, path_ind), soci::into(type, type_ind));
    st.execute();
    std::vector<StoredRecordFile> rows;
    while (st.fetch()) {
      rows.push_back(
          {id, path_ind == soci::i_ok ? path : std::string(), type_ind == soci::i_ok ? type : 0});
    }
    return rows;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

int CallLogDbStore::Delete(int id) {
  return db_.DeleteCallLog(id);
}

// Rows dated `date` itself stay, and 0 is returned even when no row matched.
int CallLogDbStore::DeleteBefore(std::string_view date) {
  std::lock_guard lock(db_.CallLogDbLock);
  if (db_.ConnectCallLogDB() != 0) return -1;
  try {
    std::string cutoff(date);
    db_.Connection() << "delete from CallLogTable where StartDate < :cutoff",
        soci::use(cutoff, "cutoff");
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

bool CallLogDbStore::Compact(const std::filesystem::path& file) {
  db_.Close();
  return CompactSqliteDatabase(file);
}

}  // namespace kelvane::core
