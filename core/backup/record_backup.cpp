#include "core/backup/record_backup.h"

#include <algorithm>
#include <system_error>

#include "core/backup/call_log_batches.h"
#include "core/config/home_folder.h"
#include "core/config/logs.h"
#include "core/config/message_texts.h"
#include "core/config/text_format.h"
#include "core/config/time_texts.h"
#include "core/db/call_log_db.h"
#include "core/db/call_log_file.h"
#include "core/engine/wave_paths.h"
#include "core/records/record_copy.h"
#include "core/state/core_state.h"
#include "platform/clock.h"

namespace kelvane::core::backup {
namespace {

namespace fs = std::filesystem;
using records::ActionLogLine;

// Records read, copied, appended and flagged together.
constexpr int kBatchRows = 500;
// The backup's own ResolveWaveFilePath mode: never the backup folder.
constexpr int kWithoutBackupFolder = 2;

std::string Slashes(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool ClimbsOrRoots(const fs::path& path) {
  if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return true;
  return std::any_of(path.begin(), path.end(), [](const fs::path& p) { return p == ".."; });
}

// Where a recording's copy goes below the backup's Data folder: the last
// eight characters of the stored folder, then the file name. Empty when the
// stored path or that part is absolute or climbs out.
std::optional<fs::path> BackupTarget(std::string_view stored) {
  const std::string text = Slashes(stored);
  if (text.empty() || ClimbsOrRoots(fs::path(text))) return std::nullopt;
  const auto slash = text.find_last_of('/');
  const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::string folder = slash == std::string::npos ? std::string() : text.substr(0, slash);
  if (folder.size() > 8) folder = folder.substr(folder.size() - 8);
  folder.erase(0, folder.find_first_not_of('/'));
  const fs::path sub(folder);
  if (ClimbsOrRoots(sub)) return std::nullopt;
  return sub / name;
}

bool IsCall(const ACallLogInfo& record) {
  return record.CallType == call_type::kIncoming || record.CallType == call_type::kOutgoing;
}

bool MakeFolder(const fs::path& folder, BackupOutcome& out) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!ec && fs::is_directory(folder, ec)) return true;
  out.error = "Cannot create " + folder.string();
  out.summary = out.error;
  return false;
}

// The recording of `record` into the backup; a failure is logged and the
// backup goes on.
void CopyRecording(const records::RecordActionEnv& env, const ACallLogInfo& record,
                   const fs::path& data, std::vector<ActionLogLine>& log) {
  const auto texts = env.state.Texts.get();
  const std::string text = Slashes(record.WaveFilePath);
  const std::string name = text.substr(text.find_last_of('/') + 1);
  const auto fail = [&] {
    log.push_back({FormatText((*texts)[TextId::LogCopyFileFail], {name}), kLogError});
  };
  const auto target = BackupTarget(record.WaveFilePath);
  const std::string source = records::ResolveRecording(env, record, kWithoutBackupFolder);
  if (!target || source.empty()) return fail();
  const fs::path full = data / *target;
  std::error_code ec;
  fs::create_directories(full.parent_path(), ec);
  // An older copy is replaced; the recording itself never.
  const auto result = records::CopyRecordingFile(source, full, true);
  if (result == records::CopyFileResult::kFailed || result == records::CopyFileResult::kExists)
    fail();
}

void StampLastBackupDate(const records::RecordActionEnv& env) {
  const auto now = env.clock.now();
  const std::string date = LocalDateText(now) + " " + LocalTimeText(now);
  env.state.WriteSystemKeys({{"BackupInfo", "LastBackupDate", date}});
  env.state.SystemSettings.update([&date](Settings& s) { s.BackupInfo.LastBackupDate = date; });
}

}  // namespace

std::optional<TextId> BackupFolderProblem(std::string_view folder, const fs::path& app_dir) {
  const std::string trimmed(TrimText(folder));
  if (trimmed.empty()) return TextId::LogNoBackupPath;
  std::error_code ec;
  const fs::path path(Slashes(trimmed));
  if (!fs::is_directory(path, ec)) return TextId::LogBackupPathNotExist;
  if (fs::equivalent(path, app_dir, ec) && !ec) return TextId::LogBackupPathError;
  return std::nullopt;
}

BackupOutcome BackupRecords(const records::RecordActionEnv& env, const fs::path& folder,
                            const records::ActionProgress& control) {
  const auto texts = env.state.Texts.get();
  BackupOutcome out;
  const fs::path system = folder / kSystemFolder;
  if (!MakeFolder(system, out)) return out;
  // Copies of the settings; a failed copy does not stop the backup.
  const fs::path home_system = env.state.AppDir / kSystemFolder;
  for (const char* ini : {"system.ini", "linepro.ini"})
    records::CopyRecordingFile(home_system / ini, system / ini, true);

  const fs::path backup_db = system / "CallLog.dat";
  CallLogBatches batches(env.db, "BackUpFlag <> 1", kBatchRows);
  bool ok = batches.Start();
  std::error_code ec;
  // Appending the records to the database they come from would double them.
  if (ok && fs::equivalent(backup_db, env.db.CallLogDbPath(), ec)) ok = false;
  const fs::path data = folder / kDataFolder;
  if (ok && !MakeFolder(data, out)) return out;

  // A connection of its own: the shared ones keep pointing at the live file.
  CallLogFiles backup_file;
  std::size_t done = 0;
  while (ok) {
    if (control.stop.stop_requested()) {
      out.cancelled = true;
      break;
    }
    auto batch = batches.Next();
    if (!batch) {
      ok = false;
      break;
    }
    if (batch->empty()) break;
    std::vector<int> ids;
    ids.reserve(batch->size());
    for (const ACallLogInfo& record : *batch) {
      // A cancel ends the walk at a record: the ones handled are kept.
      if (control.stop.stop_requested()) break;
      if (IsCall(record)) CopyRecording(env, record, data, out.log);
      ids.push_back(record.ID);
      if (control.progress) control.progress(done + ids.size(), batches.Total());
    }
    const std::span<const ACallLogInfo> handled(batch->data(), ids.size());
    if (backup_file.InsertCallLogsAccess(handled, backup_db) != 0 || !FlagBackedUp(env.db, ids)) {
      ok = false;
      break;
    }
    done += ids.size();
    out.count = static_cast<int>(done);
  }
  backup_file.Close();

  out.failed = !ok;
  const std::int64_t count = out.count;
  if (out.failed) {
    out.summary = FormatText((*texts)[TextId::LogBackupFail], {count});
    out.log.push_back({out.summary, kLogError});
    return out;
  }
  StampLastBackupDate(env);
  out.summary = FormatText((*texts)[TextId::LogBackupEnd], {count});
  out.log.push_back({out.summary, kLogAlert});
  return out;
}

}  // namespace kelvane::core::backup
