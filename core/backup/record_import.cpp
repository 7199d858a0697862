/*
 * Copies call records from a SQLite file into the database behind `env.db` in two phases: ReadAll
 * brings the whole table into memory, then ImportRecordsFrom inserts it batch by batch. The file
 * is checked to exist and not to be the live database before it is opened. Batches that went in
 * before a cancel or a refused batch are kept, so the counters grow only after a batch succeeds.
 * Each way out passes through the `finish` lambda, which sets result, summary and log together.
 */
#include "core/backup/record_import.h"

#include <algorithm>
#include <span>
#include <system_error>

#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "core/backup/live_database.h"
#include "core/config/logs.h"
#include "core/config/message_texts.h"
#include "core/config/text_format.h"
#include "core/db/call_log_db.h"
#include "core/db/call_log_rows.h"
#include "core/db/sqlite_file.h"
#include "core/state/core_state.h"

namespace kelvane::core::backup {
namespace {

namespace fs = std::filesystem;
using Result = ImportOutcome::Result;

constexpr std::size_t kBatchRows = 1000;
// How often the read checks for a cancel.
constexpr std::size_t kCancelCheckRows = 1000;

// The file's connection, made safe for a file from elsewhere: its schema
// may call no function with side effects and no write can reach it.
bool Distrust(soci::session& session) {
  // The settings below go through the raw SQLite handle, and they must be made before the first
  // select on the file.
  auto* conn = static_cast<soci::sqlite3_session_backend*>(session.get_backend())->conn_;
  // SQLite writes the resulting setting back here. Starting from the opposite value means an
  // untouched variable counts as a refusal; `trusted` below starts at 1 for the same reason.
  int on = 0;
  if (sqlite_api::sqlite3_db_config(conn, SQLITE_DBCONFIG_DEFENSIVE, 1, &on) != SQLITE_OK ||
      on != 1)
    return false;
  int trusted = 1;
  if (sqlite_api::sqlite3_db_config(conn, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &trusted) !=
          SQLITE_OK ||
      trusted != 0)
    return false;
  session << "pragma query_only = 1";
  return true;
}

// Every record of the file; nullopt when it cannot be read whole (or the
// read was cancelled: `cancelled` tells).
std::optional<std::vector<ACallLogInfo>> ReadAll(const fs::path& file,
                                                 const records::ActionProgress& control,
                                                 bool& cancelled) {
  auto session = OpenSqliteFile(file, nullptr, true);
  if (!session) return std::nullopt;
  try {
    if (!Distrust(*session)) return std::nullopt;
    std::vector<ACallLogInfo> all;
    soci::rowset<soci::row> rows = session->prepare << "select * from CallLogTable order by ID asc";
    for (const soci::row& row : rows) {
      all.push_back(CallLogFromRow(row));
      // The stop is looked at after rows 1000, 2000 and so on, so a file of 999 rows is read to
      // its end even when a stop was requested meanwhile.
      if (all.size() % kCancelCheckRows == 0 && control.stop.stop_requested()) {
        cancelled = true;
        return std::nullopt;
      }
    }
    return all;
  } catch (const std::exception&) {
    // A query or row conversion that throws halfway drops the rows collected so far, so the caller
    // never sees part of a file.
    return std::nullopt;
  }
}

}  // namespace

ImportOutcome ImportRecordsFrom(const records::RecordActionEnv& env, const fs::path& file,
                                const records::ActionProgress& control) {
  const auto texts = env.state.Texts.get();
  ImportOutcome out;
  // The summary becomes the last log line, so lines pushed before the call, such as the insert
  // failures, stand above it.
  const auto finish = [&](Result result, std::string summary, int level) {
    out.result = result;
    out.summary = std::move(summary);
    out.log.push_back({out.summary, level});
    return out;
  };
  std::error_code ec;
  if (!fs::is_regular_file(file, ec))
    return finish(Result::kMissing, (*texts)[TextId::LogImportFileNotExist], kLogError);
  if (IsLiveDatabaseFile(env.db, file))
    return finish(Result::kLiveDatabase, (*texts)[TextId::LogDestPathInvalid], kLogError);

  bool cancelled = false;
  const auto records = ReadAll(file, control, cancelled);
  // Must come before the test of `records`, because a cancelled read also returns nullopt and
  // would otherwise be reported as a damaged file.
  if (cancelled)
    return finish(Result::kCancelled,
                  FormatText((*texts)[TextId::LogImportRecordsEnd], {std::int64_t{0}}), kLogAlert);
  if (!records)
    return finish(Result::kUnreadable,
                  FormatText((*texts)[TextId::LogImportFileDamaged], {file.string()}), kLogError);

  const std::span<const ACallLogInfo> all(*records);
  // What ended the import: the counts of the records stored and of those
  // that were there already.
  const auto counts = [&](TextId id) {
    // Done and cancelled imports share this text id, so both name the skipped records; the failure
    // text gives only the stored count.
    if (id == TextId::LogImportRecordsEnd && out.already > 0)
      return FormatText((*texts)[TextId::LogImportRecordsSkipped],
                        {std::int64_t{out.imported}, std::int64_t{out.already}});
    return FormatText((*texts)[id], {std::int64_t{out.imported}});
  };
  std::size_t done = 0;
  while (done < all.size()) {
    if (control.stop.stop_requested())
      return finish(Result::kCancelled, counts(TextId::LogImportRecordsEnd), kLogAlert);
    // The last batch may be short: 2500 records go in as 1000, 1000 and 500.
    const auto batch = all.subspan(done, std::min(kBatchRows, all.size() - done));
    std::vector<std::string> failure;
    const long long stored = env.db.InsertNewCallLogs(batch, &failure);
    if (stored < 0) {
      for (std::string& line : failure)
        out.log.push_back({std::move(line), kLogError});
      return finish(Result::kInsertFailed, counts(TextId::LogImportRecordsFail), kLogError);
    }
    done += batch.size();
    out.imported += static_cast<int>(stored);
    // What the insert did not store counts as already there: 990 stored of a batch of 1000 adds
    // 10. The negative return must be handled before this subtraction.
    out.already += static_cast<int>(batch.size() - static_cast<std::size_t>(stored));
    if (control.progress) control.progress(done, all.size());
  }
  return finish(Result::kDone, counts(TextId::LogImportRecordsEnd), kLogAlert);
}

}  // namespace kelvane::core::backup
