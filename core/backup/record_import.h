#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/records/record_action_env.h"

namespace kelvane::core::backup {

struct ImportOutcome {
  enum class Result {
    kDone,
    kMissing,       // the file is not there
    kLiveDatabase,  // the file is the configured call-record database itself
    kUnreadable,    // not a call-record file, or damaged: nothing imported
    kInsertFailed,  // the configured database refused a batch: `imported` went in
    kCancelled,     // `imported` went in before the cancel
  };
  Result result = Result::kDone;
  int imported = 0;
  // Records of the file that the database held already: not added again.
  int already = 0;
  // The closing message's text (Log.ImportRecordsEnd, or
  // Log.ImportRecordsSkipped when some were there already,
  // Log.DestPathInvalid, Log.ImportFileDamaged, Log.ImportRecordsFail), also
  // logged (level 2 when done or cancelled, else 4).
  std::string summary;
  std::vector<records::ActionLogLine> log;
};

// Adds every call record of the CallLogTable of the SQLite file `file` to
// the configured database, in ID order, as they are (backup and lock flags,
// notes, relative wave paths); the recordings are not copied. A record that
// the database holds already (the same session ID, channel, start and
// recording) is not added again, so that importing a file twice, or again
// after a failed or cancelled import, stores each record once. The file is
// opened read-only as untrusted input (no schema functions, defensive mode)
// and read whole before the first insert, so that a damaged file imports
// nothing; the records then go in by batches, each one transaction, so that
// the recorder's own inserts wait at most one batch. Runs on the caller's
// worker thread; `control` counts the records handled.
ImportOutcome ImportRecordsFrom(const records::RecordActionEnv& env,
                                const std::filesystem::path& file,
                                const records::ActionProgress& control = {});

}  // namespace kelvane::core::backup
