#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/db/call_log_export.h"
#include "core/records/record_action_env.h"
#include "core/records/record_copy.h"

namespace kelvane::core::backup {

// Whether an export of all records goes to a call-record database: the
// extension is ".dat" in any letter case; anything else is text.
bool ExportsAllAsDatabase(const std::filesystem::path& file);

struct AllRecordsExportOutcome {
  enum class Result {
    kDone,
    kRefused,   // the target is the configured database or the home's CallLog.dat
    kDeclined,  // the target exists and the user kept it
    kFailed,    // the database could not be read, or the target not written
    kCancelled,
  };
  Result result = Result::kDone;
};

// Asked on the worker thread, with no lock held, whether the existing
// target may be replaced; the question is Log.ConfirmOverwrite filled in.
using ReplaceQuestion = std::function<bool(const std::string& question)>;

// Writes every record of the configured database to `file`: a ".dat" file
// becomes a call-record file with them in its CallLogTable, any other file
// the shown columns as text. A target that is the configured database or
// System/CallLog.dat of the home folder (any spelling) is refused; an
// existing one is replaced only when `replace` agrees. The export is built
// beside the target and moved onto it when complete: a cancelled or failed
// one leaves the target as it was and no partial file. Runs on the caller's
// worker thread; `control` counts the records written of those in the
// database.
AllRecordsExportOutcome ExportAllRecords(const records::RecordActionEnv& env,
                                         const std::filesystem::path& file,
                                         const CallTextColumns& columns,
                                         const ReplaceQuestion& replace,
                                         const records::ActionProgress& control = {});

struct AllRecordingsExportOutcome {
  // The database could not be read, or it holds no recorded call.
  bool failed = false;
  records::CopyToFolderOutcome copy;  // its summary logged at level 3
};

// Copies the recording of every record that is not a missed call below
// `folder`, each at its stored relative path, with the questions and rules
// of CopyRecordingsTo (a recording found in the backup folder too); the
// records are read in batches and no lock is held while files are copied or
// questions asked. Runs on the caller's worker thread.
AllRecordingsExportOutcome ExportAllRecordings(const records::RecordActionEnv& env,
                                               const std::filesystem::path& folder,
                                               const records::OverwriteQuestion& ask,
                                               const records::ActionProgress& control = {});

}  // namespace kelvane::core::backup
