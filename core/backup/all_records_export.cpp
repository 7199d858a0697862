/*
 * Exports the whole call-record database, either as one file of records or as a folder of
 * recordings. ExportAllRecords vets the target, asks before replacing it, writes to a part file in
 * a work folder and places that file last. ExportAllRecordings walks the matching rows through
 * CallLogBatches and passes each to a RecordingFolderCopy, whose Finish supplies the summary. Both
 * poll the stop token in `control` and report progress through it.
 */
#include "core/backup/all_records_export.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "core/backup/call_log_batches.h"
#include "core/backup/live_database.h"
#include "core/config/home_folder.h"
#include "core/config/logs.h"
#include "core/config/message_texts.h"
#include "core/config/text_format.h"
#include "core/db/call_log_db.h"
#include "core/db/call_log_schema.h"
#include "core/db/sqlite_file.h"
#include "core/records/work_folder.h"
#include "core/state/core_state.h"

namespace kelvane::core::backup {
namespace {

namespace fs = std::filesystem;
using Result = AllRecordsExportOutcome::Result;

constexpr int kBatchRows = 500;

bool CreateEmptyCallLogFile(const fs::path& file) {
  const std::vector<std::string> ddl = CallLogTableDdl(SqlDialect(SqlDialect::Kind::SQLite));
  const std::vector<std::string_view> views(ddl.begin(), ddl.end());
  return CreateSqliteDatabase(file, views);
}

}  // namespace

bool ExportsAllAsDatabase(const fs::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".dat";
}

AllRecordsExportOutcome ExportAllRecords(const records::RecordActionEnv& env, const fs::path& file,
                                         const CallTextColumns& columns,
                                         const ReplaceQuestion& replace,
                                         const records::ActionProgress& control) {
  AllRecordsExportOutcome out;
  // The refusal comes before the overwrite question, so the user is never asked about a target
  // that is ruled out anyway.
  if (IsLiveDatabaseFile(env.db, file) ||
      SameFilePath(file, env.state.AppDir / kSystemFolder / "CallLog.dat")) {
    out.result = Result::kRefused;
    return out;
  }
  std::error_code ec;
  // symlink_status does not follow links, so a link whose own target is missing counts as existing
  // too. Without a `replace` callback an existing target is kept.
  if (fs::exists(fs::symlink_status(file, ec))) {
    const auto texts = env.state.Texts.get();
    if (!replace || !replace(FormatText((*texts)[TextId::LogConfirmOverwrite], {file.string()}))) {
      // A cancel while the question waits is a cancel, not an answer.
      out.result = control.stop.stop_requested() ? Result::kCancelled : Result::kDeclined;
      return out;
    }
  }
  // Written beside the target and moved onto it only when complete: a
  // cancelled or failed export leaves the file that was there.
  const records::WorkFolder work(file);
  if (!work.ok()) {
    out.result = Result::kFailed;
    return out;
  }
  const int total = env.db.CountCallLogs(true, true);
  // Returning false asks the export to stop; the stop token then tells a cancel from a failure
  // once rc is nonzero. The total was counted beforehand and records may be added meanwhile, so
  // the reported number is capped: 1005 written of 1000 counted shows as 1000 of 1000.
  const ExportRowProgress progress = [&control, total](long long written) {
    if (control.stop.stop_requested()) return false;
    if (control.progress && total > 0)
      control.progress(static_cast<std::size_t>(std::min<long long>(written, total)),
                       static_cast<std::size_t>(total));
    return true;
  };
  const bool database = ExportsAllAsDatabase(file);
  const fs::path part = work.Part();
  const int rc = database ? ExportCallLogsToDat(env.db, part, progress)
                          : ExportCallLogsToText(env.db, part, columns, progress);
  if (rc != 0) {
    out.result = control.stop.stop_requested() ? Result::kCancelled : Result::kFailed;
    return out;
  }
  // No record to write: the target becomes an empty call-record file.
  if (database && !fs::exists(part, ec) && !CreateEmptyCallLogFile(part)) {
    out.result = Result::kFailed;
    return out;
  }
  if (!work.Place()) out.result = Result::kFailed;
  return out;
}

AllRecordingsExportOutcome ExportAllRecordings(const records::RecordActionEnv& env,
                                               const fs::path& folder,
                                               const records::OverwriteQuestion& ask,
                                               const records::ActionProgress& control) {
  AllRecordingsExportOutcome out;
  CallLogBatches batches(env.db, "CallType <> 2", kBatchRows);
  if (!batches.Start() || batches.Total() == 0) {
    out.failed = true;
    return out;
  }
  records::RecordingFolderCopy copy(env, folder, ask);
  std::size_t done = 0;
  while (true) {
    if (control.stop.stop_requested()) {
      out.copy.cancelled = true;
      break;
    }
    const auto batch = batches.Next();
    if (!batch) {
      out.failed = true;
      break;
    }
    if (batch->empty()) break;
    for (const ACallLogInfo& record : *batch) {
      // This leaves only the inner loop; the check at the top of the outer loop then sets the
      // cancelled flag.
      if (control.stop.stop_requested()) break;
      copy.Copy(record);
      ++done;
      if (control.progress) control.progress(done, batches.Total());
    }
  }
  // A cancel after 500 of 1200 records counts 700 as not reached. The comparison guards the
  // unsigned subtraction, which would wrap to a huge number if `done` exceeded the total.
  if (out.copy.cancelled) copy.CountNotReached(batches.Total() > done ? batches.Total() - done : 0);
  const bool cancelled = out.copy.cancelled;
  // Finish returns a whole new outcome that overwrites out.copy, so the cancelled flag is saved
  // before and restored after. It also runs after a database failure, which keeps the summary of
  // what was copied until then.
  out.copy = copy.Finish(kLogWarning);
  out.copy.cancelled = cancelled;
  return out;
}

}  // namespace kelvane::core::backup
