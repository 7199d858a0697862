/*
 * Copies all of CallLogTable in date order, either to comma-separated text or into an SQLite file.
 * Both exports read through the shared connection and hold CallLogDbLock from connecting to the
 * last row, so its other users wait that long. The progress callback runs under that lock after
 * each row and must not call anything that takes it.
 */
#include "core/db/call_log_export.h"

#include <fstream>

#include <soci/soci.h>

#include "call_log_rows.h"
#include "core/db/call_log_db.h"
#include "core/db/call_log_schema.h"
#include "core/db/sqlite_file.h"

namespace kelvane::core {
namespace {

constexpr const char* kAllInDateOrder =
    "select * from CallLogTable order by StartDate asc, StartTime asc, LineID asc";

// Thrown when the progress callback ends an export.
struct ExportStopped : std::exception {};

// Throwing ends the copy from any depth. ExportStopped is a std::exception, so the handlers that
// catch database errors turn it into -1 too. An empty callback never stops an export.
void Report(const ExportRowProgress& progress, long long written) {
  if (progress && !progress(written)) throw ExportStopped();
}

// Appends every record of `source` to `target`; the number written.
long long CopyRecords(soci::session& source, soci::session& target,
                      const ExportRowProgress& progress) {
  long long written = 0;
  soci::rowset<soci::row> rows = source.prepare << kAllInDateOrder;
  for (const soci::row& row : rows) {
    InsertCallLogRow(target, CallLogFromRow(row));
    Report(progress, ++written);
  }
  return written;
}

}  // namespace

int ExportCallLogsToText(CallLogDb& db, const std::filesystem::path& file,
                         const CallTextColumns& columns, const ExportRowProgress& progress) {
  std::lock_guard lock(db.CallLogDbLock);
  if (db.ConnectCallLogDB() != 0) return -1;
  // Opened only once the database is ready, so a failed connection leaves an existing file
  // untouched. Binary mode keeps the written "\r\n" from becoming "\r\r\n" on Windows.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return -1;
  try {
    std::string line;
    for (std::size_t i = 0; i < columns.names.size(); ++i) {
      if (i > 0) line += ',';
      line += columns.names[i];
    }
    out << line << "\r\n";
    long long written = 0;
    soci::rowset<soci::row> rows = db.Connection().prepare << kAllInDateOrder;
    for (const soci::row& row : rows) {
      const ACallLogInfo record = CallLogFromRow(row);
      line.clear();
      for (std::size_t i = 0; i < columns.ids.size(); ++i) {
        if (i > 0) line += ',';
        // Without cell_text the cells are empty but the commas stay: three ids give ",,".
        if (columns.cell_text) line += columns.cell_text(columns.ids[i], record);
      }
      out << line << "\r\n";
      if (!out) return -1;
      Report(progress, ++written);
    }
  } catch (const std::exception&) {
    return -1;
  }
  // Buffered rows may reach the disk only here, so the stream is flushed before its state decides
  // the result.
  out.flush();
  return out ? 0 : -1;
}

int ExportCallLogsToDat(CallLogDb& db, const std::filesystem::path& file,
                        const ExportRowProgress& progress) {
  std::lock_guard lock(db.CallLogDbLock);
  if (db.ConnectCallLogDB() != 0) return -1;
  std::error_code ec;
  // With an error code, equivalent gives false instead of throwing when the target does not exist
  // yet, and the export goes on to create it.
  if (db.Dialect().kind() == SqlDialect::Kind::SQLite &&
      std::filesystem::equivalent(file, db.CallLogDbPath(), ec)) {
    return -1;  // exporting a file into itself would read its own new rows
  }
  soci::session& source = db.Connection();
  if (!std::filesystem::exists(file, ec)) {
    const std::vector<std::string> ddl = CallLogTableDdl(SqlDialect(SqlDialect::Kind::SQLite));
    const std::vector<std::string_view> views(ddl.begin(), ddl.end());
    // These two flags tell apart why the callback answered false. A source without rows sets only
    // `empty` and the export returns 0; a stop at the fifth row sets `failed` and it returns -1.
    bool failed = false;
    bool empty = false;
    const bool created = CreateSqliteDatabase(file, views, 0644, [&](soci::session& target) {
      try {
        empty = CopyRecords(source, target, progress) == 0;
        return !empty;
      } catch (const std::exception&) {
        failed = true;
        return false;
      }
    });
    if (created || (empty && !failed)) return 0;
    return -1;
  }
  auto target = OpenSqliteFile(file);
  if (!target) return -1;
  try {
    // Leaving the block before commit rolls the transaction back, so an export stopped after 500
    // rows adds none of them to the existing file.
    soci::transaction tr(*target);
    CopyRecords(source, *target, progress);
    tr.commit();
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace kelvane::core
