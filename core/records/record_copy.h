#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/call_log_info.h"
#include "core/records/record_action_env.h"

namespace kelvane::core::records {

// The full path of a record's recording (ResolveWaveFilePath in `mode`: 1
// also looks in the backup folder and by bare file name, 2 not), or '' when
// it is missing or its stored path is refused (absolute, with "..").
std::string ResolveRecording(const RecordActionEnv& env, const ACallLogInfo& record, int mode);

enum class CopyFileResult {
  kCopied,
  kSameFile,  // source and target are one file: nothing touched
  kExists,    // the target exists and replacing it was not allowed
  kFailed,    // reading, removing or writing failed
};

// Copies the recording `source` to `target`. An existing target is removed
// first only when `replace` (the user answered yes to overwriting it); a
// target that is the source itself is never removed or written.
CopyFileResult CopyRecordingFile(const std::filesystem::path& source,
                                 const std::filesystem::path& target, bool replace);

// The answers to "the file exists, overwrite it?" while copying several.
enum class OverwriteAnswer { kYes, kNo, kYesToAll, kNoToAll };
// Asked on the worker thread with the existing target and the question text
// (Log.ConfirmOverwrite filled in); it may wait for the user-interface
// thread, as no lock is held while it runs.
using OverwriteQuestion = std::function<OverwriteAnswer(const std::filesystem::path& target,
                                                        const std::string& question)>;

struct CopyToFolderOutcome {
  int ok = 0;
  int failed = 0;  // missing, refused, skipped, failed, or not reached after a cancel
  bool cancelled = false;
  // Log.ExportFilesEnd1 (no failure) or Log.ExportFilesEnd2 (failed + ok, ok),
  // for the page's message box; it is also the last line of `log`, at level 2.
  std::string summary;
  // Failures at level 4 (Log.CantFindFile, Log.CreateFolderFail,
  // Log.CopyFileFail) in record order, then the summary.
  std::vector<ActionLogLine> log;
};

// Copies recordings one at a time below a folder, each at its stored
// relative path, with the rules of CopyRecordingsTo; the answers to all
// carry over from one record to the next. For callers that read their
// records in batches. Runs on the caller's worker thread.
class RecordingFolderCopy {
 public:
  RecordingFolderCopy(const RecordActionEnv& env, std::filesystem::path folder,
                      OverwriteQuestion ask);
  void Copy(const ACallLogInfo& record);
  // Records that were selected but not reached (after a cancel).
  void CountNotReached(std::size_t records) { out_.failed += static_cast<int>(records); }
  // The outcome, its summary added to the log at `summary_level`.
  CopyToFolderOutcome Finish(int summary_level);

 private:
  const RecordActionEnv& env_;
  const std::filesystem::path folder_;
  const std::filesystem::path real_folder_;
  const OverwriteQuestion ask_;
  std::optional<bool> overwrite_all_;  // set by yes to all / no to all
  CopyToFolderOutcome out_;
};

// Copies the recordings of `records`, in order, below `folder`, each at its
// stored relative path (its subfolders created as needed). A stored path that
// is absolute, has a ".." part or would leave `folder` counts as missing. An
// existing target is asked about through `ask` at most once per file; the
// to-all answers apply to the later files without asking. A target that is
// the source itself counts as failed and is left alone. Runs on the caller's
// worker thread; holds no database lock and no ResultLock.
CopyToFolderOutcome CopyRecordingsTo(const RecordActionEnv& env,
                                     std::span<const ACallLogInfo> records,
                                     const std::filesystem::path& folder,
                                     const OverwriteQuestion& ask,
                                     const ActionProgress& control = {});

}  // namespace kelvane::core::records
