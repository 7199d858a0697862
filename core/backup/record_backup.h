#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/record_action_env.h"

namespace kelvane::core {
enum class TextId : std::size_t;
}

namespace kelvane::core::backup {

// Why the backup folder cannot be used: not set, not a folder, or the home
// folder itself under any spelling (a trailing slash, a symbolic link).
// Empty when it can be used.
std::optional<TextId> BackupFolderProblem(std::string_view folder,
                                          const std::filesystem::path& app_dir);

struct BackupOutcome {
  // Records backed up and flagged; only these rows have BackUpFlag = 1.
  int count = 0;
  // The database could not be reached, read or written, or the backup's
  // CallLog.dat could not be written: the backup is a failure, and
  // LastBackupDate is left as it was.
  bool failed = false;
  bool cancelled = false;
  // A folder of the backup could not be created: "Cannot create " + folder.
  std::string error;
  // Copy failures (Log.CopyFileFail, level 4) in record order, then
  // Log.BackupEnd (level 2), or Log.BackupFail (level 4) after a failure.
  std::vector<records::ActionLogLine> log;
  // The text for the closing message box: the last line of `log`, or
  // `error`.
  std::string summary;
};

// Backs up to `folder` the records whose BackUpFlag is not 1 and that were
// there when it started, in batches: System/system.ini and
// System/linepro.ini copied (an older copy replaced); for each record of an
// inbound or outbound call its recording (found without looking into the
// backup folder) copied to Data/<last 8 characters of its folder>/<file>;
// every record appended to System/CallLog.dat; then each batch's rows
// flagged. A recording whose stored path is absolute or climbs out with ".."
// is not copied and logged as a failed copy; a copy that is the recording
// itself is left alone. No lock is held while files are copied. At the end
// [BackupInfo] LastBackupDate is stamped "yyyy-MM-dd hh:nn:ss" unless it
// failed. Runs on the caller's worker thread; `control` reports the
// records done of those to back up.
BackupOutcome BackupRecords(const records::RecordActionEnv& env,
                            const std::filesystem::path& folder,
                            const records::ActionProgress& control = {});

}  // namespace kelvane::core::backup
