/*
 * Copies recordings below a chosen folder while keeping their stored subfolders.
 * RecordingFolderCopy does one record per Copy call: it finds the source, checks the stored path,
 * makes the subfolder, settles overwriting and hands the file to CopyRecordingFile. Counts, log
 * lines and the answer to all gather in the object until Finish adds the summary and hands the
 * outcome over. CopyRecordingsTo drives this for a whole list, with progress and cancel.
 */
#include "core/records/record_copy.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "core/config/logs.h"
#include "core/config/text_format.h"
#include "core/engine/wave_paths.h"
#include "core/state/core_state.h"
#include "platform/clock.h"

namespace kelvane::core::records {
namespace {

namespace fs = std::filesystem;

// The stored relative path with '/' separators; nullopt when it is empty,
// absolute or climbs out with "..".
std::optional<fs::path> SafeRelative(std::string_view stored) {
  std::string text(stored);
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.empty() || text.front() == '/') return std::nullopt;
  fs::path rel(text);
  // A root name is tested apart from is_absolute because on Windows "C:a.wav" has a drive but is
  // not absolute, and joining it to a folder could drop that folder.
  if (rel.is_absolute() || rel.has_root_name()) return std::nullopt;
  for (const auto& part : rel)
    if (part == "..") return std::nullopt;
  return rel;
}

// Compares whole path parts, not characters, so "/rec2" is not inside "/rec". A folder written
// with a trailing separator ends in an empty part, which may stay unmatched. The folder itself
// counts as inside.
bool Inside(const fs::path& folder, const fs::path& path) {
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return f == folder.end() || (std::next(f) == folder.end() && f->empty());
}

// The last part of a path, '\' read as '/'.
std::string FileNameOf(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Compares the files, not the spellings, so links to one file are recognised. When either path
// does not exist the answer is false.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// Links are resolved in the part that exists; the rest may still be missing. An empty result means
// failure and makes Copy refuse every record.
fs::path RealFolder(const fs::path& folder) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(folder, ec);
  return ec ? fs::path() : real;
}

}  // namespace

std::string ResolveRecording(const RecordActionEnv& env, const ACallLogInfo& record, int mode) {
  return ResolveWaveFilePath(env.state, record.WaveFilePath, mode, env.clock.now());
}

CopyFileResult CopyRecordingFile(const fs::path& source, const fs::path& target, bool replace) {
  // Must come before the removal below: with `replace` set, removing a target that is the source
  // would destroy the recording.
  if (SameFile(source, target)) return CopyFileResult::kSameFile;
  std::error_code ec;
  // The link itself is examined, not what it points to, so a dangling link also counts as an
  // existing target.
  if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) {
    if (!replace) return CopyFileResult::kExists;
    if (!fs::remove(target, ec) || ec) return CopyFileResult::kFailed;
  }
  // Never replaces: a file that appeared since is left as it is.
  if (fs::copy_file(source, target, fs::copy_options::none, ec)) return CopyFileResult::kCopied;
  if (ec == std::errc::file_exists) return CopyFileResult::kExists;
  std::error_code ignored;
  fs::remove(target, ignored);  // a half-written copy
  return CopyFileResult::kFailed;
}

RecordingFolderCopy::RecordingFolderCopy(const RecordActionEnv& env, fs::path folder,
                                         OverwriteQuestion ask)
    : env_(env),
      folder_(std::move(folder)),
      real_folder_(RealFolder(folder_)),
      ask_(std::move(ask)) {}

void RecordingFolderCopy::Copy(const ACallLogInfo& record) {
  const auto texts = env_.state.Texts.get();
  std::error_code ec;
  const std::string full = ResolveRecording(env_, record, 1);
  // The source may be found elsewhere than its stored path says, but the target is built from the
  // stored path, so both must be usable.
  const auto rel = SafeRelative(record.WaveFilePath);
  if (full.empty() || !rel) {
    ++out_.failed;
    const std::string name = FileNameOf(full.empty() ? record.WaveFilePath : full);
    out_.log.push_back({FormatText((*texts)[TextId::LogCantFindFile], {name}), kLogError});
    return;
  }
  const fs::path target = folder_ / *rel;
  const fs::path target_dir = target.parent_path();
  // Checked before the folders are made (a linked subfolder must not lead
  // them elsewhere) and after.
  const auto stays_inside = [&] {
    std::error_code error;
    const fs::path real_dir = fs::weakly_canonical(target_dir, error);
    return !error && !real_folder_.empty() && Inside(real_folder_, real_dir);
  };
  bool folder_ok = stays_inside();
  if (folder_ok) {
    fs::create_directories(target_dir, ec);
    // create_directories reports no error for a folder that is already there, so the result is
    // checked as well.
    folder_ok = !ec && fs::is_directory(target_dir, ec) && stays_inside();
  }
  if (!folder_ok) {
    ++out_.failed;
    out_.log.push_back(
        {FormatText((*texts)[TextId::LogCreateFolderFail], {target_dir.native()}), kLogError});
    return;
  }
  bool replace = false;
  // When source and target are one file no question is asked; CopyRecordingFile reports kSameFile
  // and the record counts as failed.
  if (!SameFile(full, target) &&
      fs::symlink_status(target, ec).type() != fs::file_type::not_found) {
    if (!overwrite_all_) {
      const std::string question =
          FormatText((*texts)[TextId::LogConfirmOverwrite], {target.native()});
      // Without a callback an existing target is kept. Yes and no hold for this file only; the
      // answers to all are stored and also decide this file just below.
      switch (ask_ ? ask_(target, question) : OverwriteAnswer::kNo) {
        case OverwriteAnswer::kYes:
          replace = true;
          break;
        case OverwriteAnswer::kNo:
          break;
        case OverwriteAnswer::kYesToAll:
          overwrite_all_ = true;
          break;
        case OverwriteAnswer::kNoToAll:
          overwrite_all_ = false;
          break;
      }
    }
    if (overwrite_all_) replace = *overwrite_all_;
    // A skipped file counts as failed but gets no log line.
    if (!replace) {
      ++out_.failed;
      return;
    }
  }
  switch (CopyRecordingFile(full, target, replace)) {
    case CopyFileResult::kCopied:
      ++out_.ok;
      break;
    case CopyFileResult::kSameFile:
    case CopyFileResult::kExists:
      ++out_.failed;
      break;
    case CopyFileResult::kFailed:
      ++out_.failed;
      out_.log.push_back(
          {FormatText((*texts)[TextId::LogCopyFileFail], {FileNameOf(full)}), kLogError});
      break;
  }
}

CopyToFolderOutcome RecordingFolderCopy::Finish(int summary_level) {
  const auto texts = env_.state.Texts.get();
  CopyToFolderOutcome out = std::move(out_);
  // Moving leaves the plain counters as they were, so they are reset here; a stored answer to all
  // is kept.
  out_ = {};
  // With 3 copied and 2 failed the second text receives 5 and 3.
  out.summary = out.failed == 0
                    ? FormatText((*texts)[TextId::LogExportFilesEnd1], {std::int64_t{out.ok}})
                    : FormatText((*texts)[TextId::LogExportFilesEnd2],
                                 {std::int64_t{out.failed + out.ok}, std::int64_t{out.ok}});
  out.log.push_back({out.summary, summary_level});
  return out;
}

CopyToFolderOutcome CopyRecordingsTo(const RecordActionEnv& env,
                                     std::span<const ACallLogInfo> records, const fs::path& folder,
                                     const OverwriteQuestion& ask, const ActionProgress& control) {
  RecordingFolderCopy copy(env, folder, ask);
  std::size_t done = 0;
  bool cancelled = false;
  for (; done < records.size(); ++done) {
    if (control.stop.stop_requested()) {
      cancelled = true;
      break;
    }
    copy.Copy(records[done]);
    if (control.progress) control.progress(done + 1, records.size());
  }
  // `done` is the number of records handled: a stop noticed before the fifth of 10 leaves it at 4,
  // and 6 more count as failed. After a full run this adds 0.
  copy.CountNotReached(records.size() - done);
  CopyToFolderOutcome out = copy.Finish(kLogAlert);
  out.cancelled = cancelled;
  return out;
}

}  // namespace kelvane::core::records
