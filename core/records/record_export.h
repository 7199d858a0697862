#pragma once

#include <filesystem>
#include <span>
#include <vector>

#include "core/db/call_log_export.h"
#include "core/model/call_log_info.h"
#include "core/records/record_action_env.h"

namespace kelvane::core::records {

struct ExportOutcome {
  bool done = false;  // the target is complete and in place
  bool cancelled = false;
  int exported = 0;  // records written when done
  // Log.ExportRecordsEnd with the count at level 2 when done; nothing else.
  std::vector<ActionLogLine> log;
};

// Whether `file` is exported as a call-record database: its extension is
// exactly ".dat" (letter case counts: ".DAT" is text).
bool ExportsAsDatabase(const std::filesystem::path& file);

// Writes `records` to `file`, after the user agreed to replace it when it
// exists. A database target (ExportsAsDatabase) gets the records in order
// through SaveCallLogsUpsert (a row per WaveFilePath) into a new SQLite file
// with CallLogTable, its connection released at the end; any other gets
// UTF-8 text: the captions `columns.names` joined by ",", then per record the
// cell texts of `columns.ids` joined by ",", no quoting, each line ending CR
// LF. Either is built in a temporary file beside `file` and renamed onto it
// only when complete: a failed or cancelled export leaves `file` as it was
// and no temporary file. No records: nothing is done. Runs on the caller's
// worker thread.
ExportOutcome ExportRecords(const RecordActionEnv& env, std::span<const ACallLogInfo> records,
                            const std::filesystem::path& file, const CallTextColumns& columns,
                            const ActionProgress& control = {});

}  // namespace kelvane::core::records
