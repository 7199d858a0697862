#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/model/call_log_info.h"

namespace kelvane::core {

class CallLogDb;

// The shown call-list columns: their ids and built-in names in shown order,
// and the text of one cell (CallCellText).
struct CallTextColumns {
  std::vector<int> ids;
  std::vector<std::string> names;
  std::function<std::string(int id, const ACallLogInfo& record)> cell_text;
};

// Called after each record written with the number written so far; false
// ends the export as a failure.
using ExportRowProgress = std::function<bool(long long written)>;

// Every call record of the configured database, by start date, time and
// line, as comma-separated lines (no quoting, CR LF) under a header of the
// column names. Creates or overwrites `file`. 0 done; -1 when the database
// cannot be reached (nothing written) or an error or `progress` ended it.
int ExportCallLogsToText(CallLogDb& db, const std::filesystem::path& file,
                         const CallTextColumns& columns, const ExportRowProgress& progress = {});

// The same records appended to the CallLogTable of the SQLite file `file` in
// one transaction (the target assigns its own IDs); a missing file is
// created only when there is a record to write, and only complete. 0 done;
// -1 when the database cannot be reached, `file` is the configured database
// itself, or an error or `progress` ended it (the target is then as it was).
int ExportCallLogsToDat(CallLogDb& db, const std::filesystem::path& file,
                        const ExportRowProgress& progress = {});

}  // namespace kelvane::core
