#include "core/db/call_log_db_store.h"

#include <mutex>
#include <string>

#include <soci/soci.h>

#include "core/db/call_log_db.h"
#include "core/db/sqlite_file.h"

namespace kelvane::core {

CallLogDbStore::CallLogDbStore(CallLogDb& db) : db_(db) {}

int CallLogDbStore::Insert(const ACallLogInfo& record) {
  return db_.InsertCallLog(record);
}

int CallLogDbStore::UpdateNoteBySeqId(std::string_view seq_id, std::string_view note) {
  return db_.UpdateCallLogNoteBySeqId(seq_id, note);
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
