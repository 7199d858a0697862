/*
 * Stores, lists, annotates and deletes call records in a SQLite file. Each operation opens its own
 * connection through Open and closes it on return, so the object holds nothing but the path. A
 * missing file is normal: Append creates it, while Load and UpdateNoteBySeqId take it to mean that
 * no record waits. The IDs that Load returns are the ones Remove expects.
 */
#include "core/db/pending_call_log.h"

#include <memory>
#include <system_error>

#include <soci/soci.h>

#include "call_log_rows.h"
#include "core/db/call_log_schema.h"
#include "core/db/sqlite_file.h"

namespace kelvane::core {
namespace {

bool Exists(const std::filesystem::path& file) {
  std::error_code ec;
  return std::filesystem::is_regular_file(file, ec);
}

// A connection that flushes every commit to the disk.
std::unique_ptr<soci::session> Open(const std::filesystem::path& file, std::string* error) {
  auto db = OpenSqliteFile(file, error);
  // SQLite holds this setting per connection and not in the file, so it has to be set at each
  // opening. The statement can throw, so callers open inside their try blocks.
  if (db) *db << "pragma synchronous=full";
  return db;
}

bool Create(const std::filesystem::path& file, std::string* error) {
  std::error_code ec;
  // The error code is not looked at: without the directory, creating the file below fails anyway.
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::vector<std::string> ddl = CallLogTableDdl(SqlDialect(SqlDialect::Kind::SQLite));
  // The views point into ddl, which therefore has to stay alive and unchanged until the file is
  // created.
  const std::vector<std::string_view> views(ddl.begin(), ddl.end());
  // Another writer may have created it meanwhile; either file will do.
  return CreateSqliteDatabase(file, views, 0644, {}, error) || Exists(file);
}

}  // namespace

PendingCallLog::PendingCallLog(std::filesystem::path file) : file_(std::move(file)) {}

bool PendingCallLog::Append(std::span<const ACallLogInfo> records, std::string* error) {
  if (records.empty()) return true;
  if (!Exists(file_) && !Create(file_, error)) return false;
  try {
    auto db = Open(file_, error);
    if (!db) return false;
    InsertCallLogRows(*db, records, SqlDialect(SqlDialect::Kind::SQLite));
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

std::optional<std::vector<ACallLogInfo>> PendingCallLog::Load(std::string* error) {
  if (!Exists(file_)) return std::vector<ACallLogInfo>{};
  try {
    auto db = Open(file_, error);
    if (!db) return std::nullopt;
    return SelectAllCallLogs(*db);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

bool PendingCallLog::Remove(int id, std::string* error) {
  try {
    auto db = Open(file_, error);
    if (!db) return false;
    *db << "delete from CallLogTable where ID = :ID", soci::use(id, "ID");
    // A delete that matches no row is no error, so an id already removed gives true.
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

int PendingCallLog::UpdateNoteBySeqId(std::string_view seq_id, std::string_view note) {
  if (!Exists(file_)) return 0;
  try {
    auto db = Open(file_, nullptr);
    if (!db) return -1;
    const std::string seq(seq_id), text(note);
    soci::statement st = (db->prepare << "update CallLogTable set CNote = :CNote where SeqID = "
                                         ":SeqID",
                          soci::use(text, "CNote"), soci::use(seq, "SeqID"));
    st.execute(true);
    return static_cast<int>(st.get_affected_rows());
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace kelvane::core
