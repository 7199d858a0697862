/*
 * Stores and changes call records in SQLite files named by path on each call. An operation takes
 * the mutex, has Point reuse, open or create the session for the file, and runs its SQL through
 * the row functions, UpsertRow or call_log_sql. Two sessions are kept, one for plain inserts and
 * one for the rest, so inserting into one file while editing another does not reopen either each
 * time. An exception from a statement comes back as -1; the insert and upsert paths then also drop
 * their session.
 */
#include "core/db/call_log_file.h"

#include <soci/soci.h>
#include <sys/stat.h>

#include "call_log_rows.h"
#include "core/db/call_log_schema.h"
#include "core/db/sqlite_file.h"

namespace kelvane::core {

// A session with the path, device and inode its file had at opening. A null `db` means nothing is
// kept; assigning Connection{} closes the session through the unique_ptr.
struct CallLogFiles::Connection {
  std::filesystem::path file;
  dev_t dev = 0;
  ino_t ino = 0;
  std::unique_ptr<soci::session> db;
};

namespace {

// A missing path, a directory or a failed stat gives false and leaves `dev` and `ino` untouched.
// stat follows symbolic links, so the numbers are those of the target.
bool Identity(const std::filesystem::path& file, dev_t* dev, ino_t* ino) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *dev = st.st_dev;
  *ino = st.st_ino;
  return true;
}

bool CreateCallLogFile(const std::filesystem::path& file, std::string* error) {
  const std::vector<std::string> ddl = CallLogTableDdl(SqlDialect(SqlDialect::Kind::SQLite));
  // The views point into the strings of `ddl`, which has to outlive the call below.
  std::vector<std::string_view> views(ddl.begin(), ddl.end());
  return CreateSqliteDatabase(file, views, 0644, {}, error);
}

// Updates the rows with the record's WaveFilePath or inserts a new row.
void UpsertRow(soci::session& db, const ACallLogInfo& r) {
  int rows = 0;
  db << "select count(*) from CallLogTable where WaveFilePath = :WaveFilePath", soci::into(rows),
      soci::use(r.WaveFilePath, "WaveFilePath");
  // Within SaveCallLogsUpsert's transaction the count also sees rows stored earlier in the batch,
  // so two records with one new path give an insert and then an update of that row.
  if (rows == 0) {
    InsertCallLogRow(db, r);
  } else {
    db << "update CallLogTable set LineID = :LineID, Chan = :Chan, AgentID = :AgentID, "
          "AgentName = :AgentName, StartDate = :StartDate, StartTime = :StartTime, "
          "DuringTime = :DuringTime, CallerID = :CallerID, DTMF = :DTMF, CNote = :CNote, "
          "CallType = :CallType, VIFlag = :VIFlag, BackUpFlag = :BackUpFlag, SeqID = :SeqID "
          "where WaveFilePath = :WaveFilePath",
        soci::use(r.LineID, "LineID"), soci::use(r.Chan, "Chan"), soci::use(r.AgentID, "AgentID"),
        soci::use(r.AgentName, "AgentName"), soci::use(r.StartDate, "StartDate"),
        soci::use(r.StartTime, "StartTime"), soci::use(r.DuringTime, "DuringTime"),
        soci::use(r.CallerID, "CallerID"), soci::use(r.DTMF, "DTMF"), soci::use(r.CNote, "CNote"),
        soci::use(r.CallType, "CallType"), soci::use(r.VIFlag, "VIFlag"),
        soci::use(r.BackUpFlag, "BackUpFlag"), soci::use(r.SeqID, "SeqID"),
        soci::use(r.WaveFilePath, "WaveFilePath");
  }
}

}  // namespace

// Constructor and destructor are defined here because unique_ptr needs the complete Connection to
// delete it, and the header only declares that type.
CallLogFiles::CallLogFiles()
    : insert_conn_(std::make_unique<Connection>()), conn_(std::make_unique<Connection>()) {}

CallLogFiles::~CallLogFiles() = default;

// Waits on the mutex for a running operation, so no session is closed while in use. The object
// stays usable: the next call opens its file again.
void CallLogFiles::Close() {
  std::lock_guard lock(mutex_);
  *insert_conn_ = Connection{};
  *conn_ = Connection{};
}

// The caller must hold mutex_, since this may replace the session in `conn`. The returned pointer
// is owned by `conn` and is valid only until that is reset.
soci::session* CallLogFiles::Point(Connection& conn, const std::filesystem::path& file, bool create,
                                   std::string* error) {
  dev_t dev = 0;
  ino_t ino = 0;
  if (!Identity(file, &dev, &ino)) {
    conn = Connection{};
    if (!create) {
      if (error) *error = "database file not found: " + file.string();
      return nullptr;
    }
    // Another writer may create it at the same moment; either file will do.
    std::string create_error;
    if (!CreateCallLogFile(file, &create_error) && !Identity(file, &dev, &ino)) {
      if (error) *error = create_error;
      return nullptr;
    }
    // Needed after a successful creation: the && above then skipped its Identity call, so `dev`
    // and `ino` are still 0.
    if (!Identity(file, &dev, &ino)) return nullptr;
  }
  // The path alone is not enough: if the file was replaced under the same name, the old session
  // would go on using the replaced one. Inode 50 at opening and 51 now leads to a new session.
  if (conn.db && conn.file == file && conn.dev == dev && conn.ino == ino) return conn.db.get();
  conn = Connection{};
  auto db = OpenSqliteFile(file, error);
  if (!db) return nullptr;
  // Filled in only once the open has worked, so after a failure `conn` stays empty and the next
  // call tries again.
  conn.file = file;
  conn.dev = dev;
  conn.ino = ino;
  conn.db = std::move(db);
  return conn.db.get();
}

int CallLogFiles::InsertCallLogAccess(const ACallLogInfo& record, const std::filesystem::path& file,
                                      std::string* error) {
  return InsertOne(record, file, error,
                   [](soci::session& db, const ACallLogInfo& r) { InsertCallLogRow(db, r); });
}

int CallLogFiles::InsertCallLogOnceAccess(const ACallLogInfo& record,
                                          const std::filesystem::path& file, std::string* error) {
  // The bool that tells a stored record from one already there is dropped; both cases give 0.
  return InsertOne(record, file, error,
                   [](soci::session& db, const ACallLogInfo& r) { InsertCallLogRowOnce(db, r); });
}

int CallLogFiles::InsertOne(const ACallLogInfo& record, const std::filesystem::path& file,
                            std::string* error, RowInsert insert) {
  std::lock_guard lock(mutex_);
  soci::session* db = Point(*insert_conn_, file, true, error);
  if (!db) return -1;
  try {
    insert(*db, record);
    return 0;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    *insert_conn_ = Connection{};
    return -1;
  }
}

int CallLogFiles::InsertCallLogsAccess(std::span<const ACallLogInfo> records,
                                       const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  // The file is created before the records are looked at, so an empty `records` still makes a
  // missing file and gives 0.
  soci::session* db = Point(*insert_conn_, file, true, nullptr);
  if (!db) return -1;
  try {
    InsertCallLogRows(*db, records, SqlDialect(SqlDialect::Kind::SQLite));
    return 0;
  } catch (const std::exception&) {
    *insert_conn_ = Connection{};
    return -1;
  }
}

long long CallLogFiles::InsertNewCallLogsAccess(std::span<const ACallLogInfo> records,
                                                const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  soci::session* db = Point(*insert_conn_, file, true, nullptr);
  if (!db) return -1;
  try {
    // 0 means that nothing new was found, which callers must keep apart from the -1 of a failure.
    return static_cast<long long>(
        InsertNewCallLogRows(*db, records, SqlDialect(SqlDialect::Kind::SQLite)));
  } catch (const std::exception&) {
    *insert_conn_ = Connection{};
    return -1;
  }
}

int CallLogFiles::SaveCallLogUpsert(const ACallLogInfo& r, const std::filesystem::path& file,
                                    std::string* error) {
  return SaveCallLogsUpsert(std::span(&r, 1), file, error);
}

int CallLogFiles::SaveCallLogsUpsert(std::span<const ACallLogInfo> records,
                                     const std::filesystem::path& file, std::string* error) {
  std::lock_guard lock(mutex_);
  soci::session* db = Point(*conn_, file, true, error);
  if (!db) return -1;
  try {
    // If a record throws, unwinding destroys `tr` and so rolls back before the handler below
    // closes the session that `tr` refers to.
    soci::transaction tr(*db);
    for (const ACallLogInfo& r : records)
      UpsertRow(*db, r);
    tr.commit();
    return 0;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    *conn_ = Connection{};
    return -1;
  }
}

namespace {

// Runs `statement` on the session Point returned, where null means Point failed. The session is
// kept after an exception. Callers take the lock first, because Point is evaluated as an argument
// of this call.
template <class F>
int RunOnFile(F&& statement, soci::session* db) {
  if (!db) return -1;
  try {
    statement(*db);
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

int CallLogFiles::DeleteCallLogAccess(int id, const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  // An ID that matches no row is not an SQL error, so that gives 0 as well.
  return RunOnFile([&](soci::session& db) { call_log_sql::DeleteById(db, id); },
                   Point(*conn_, file, false, nullptr));
}

int CallLogFiles::UpdateNoteByIdAccess(int id, std::string_view note,
                                       const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  // The statement binds a std::string, which must live until it has run; hence the copy of the
  // view.
  const std::string text(note);
  return RunOnFile([&](soci::session& db) { call_log_sql::UpdateNoteById(db, id, text); },
                   Point(*conn_, file, false, nullptr));
}

int CallLogFiles::UpdateNoteBySeqIdAccess(std::string_view seq_id, std::string_view note,
                                          const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  const std::string seq(seq_id), text(note);
  return RunOnFile([&](soci::session& db) { call_log_sql::UpdateNoteBySeqId(db, seq, text); },
                   Point(*conn_, file, false, nullptr));
}

int CallLogFiles::SetCallLogFlagAccess(bool all_rows, int id, bool backup_flag,
                                       const std::filesystem::path& file, int value) {
  std::lock_guard lock(mutex_);
  return RunOnFile(
      [&](soci::session& db) { call_log_sql::SetFlag(db, all_rows, id, backup_flag, value); },
      Point(*conn_, file, false, nullptr));
}

int CallLogFiles::CountCallLogsAccess(const std::filesystem::path& file, bool include_missed,
                                      bool include_backed_up) {
  std::lock_guard lock(mutex_);
  int count = -1;
  const int rc = RunOnFile(
      [&](soci::session& db) {
        count = call_log_sql::Count(db, include_missed, include_backed_up);
      },
      Point(*conn_, file, false, nullptr));
  return rc == 0 ? count : -1;
}

namespace call_log_sql {

void DeleteById(soci::session& db, int id) {
  db << "delete from CallLogTable where ID = :ID", soci::use(id, "ID");
}

void UpdateNoteById(soci::session& db, int id, const std::string& note) {
  db << "update CallLogTable set CNote = :CNote where ID = :ID", soci::use(note, "CNote"),
      soci::use(id, "ID");
}

void UpdateNoteBySeqId(soci::session& db, const std::string& seq_id, const std::string& note) {
  db << "update CallLogTable set CNote = :CNote where SeqID = :SeqID", soci::use(note, "CNote"),
      soci::use(seq_id, "SeqID");
}

void SetFlag(soci::session& db, bool all_rows, int id, bool backup_flag, int value) {
  // The column name comes from this fixed choice, never from input.
  const std::string column = backup_flag ? "BackUpFlag" : "VIFlag";
  // `id` is ignored when `all_rows` is set.
  if (all_rows) {
    db << "update CallLogTable set " + column + " = :Value", soci::use(value, "Value");
  } else {
    db << "update CallLogTable set " + column + " = :Value where ID = :ID",
        soci::use(value, "Value"), soci::use(id, "ID");
  }
}

int Count(soci::session& db, bool include_missed, bool include_backed_up) {
  // count(StartDate) passes over rows whose StartDate is NULL. The filters likewise leave out a
  // NULL CallType or BackUpFlag, because NULL <> 2 is not true in SQL.
  std::string sql = "select count(StartDate) as bb from CallLogTable";
  if (!include_missed && !include_backed_up) {
    sql += " where CallType <> 2 and BackUpFlag <> 1";
  } else if (!include_missed) {
    sql += " where CallType <> 2";
  } else if (!include_backed_up) {
    sql += " where BackUpFlag <> 1";
  }
  long long count = 0;
  db << sql, soci::into(count);
  // Capped to the int range: 3,000,000,000 rows give 2147483647 instead of a wrapped value.
  return count > 0x7fffffff ? 0x7fffffff : static_cast<int>(count);
}

}  // namespace call_log_sql
}  // namespace kelvane::core
