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
  if (rel.is_absolute() || rel.has_root_name()) return std::nullopt;
  for (const auto& part : rel)
    if (part == "..") return std::nullopt;
  return rel;
}

bool Inside(const fs::path& folder, const fs::path& path) {
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return f == folder.end() || (std::next(f) == folder.end() && f->empty());
}

// The last part of a path, '\' read as '/'.
std::string FileNameOf(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

std::string ResolveRecording(const RecordActionEnv& env, const ACallLogInfo& record, int mode) {
  return ResolveWaveFilePath(env.state, record.WaveFilePath, mode, env.clock.now());
}

CopyFileResult CopyRecordingFile(const fs::path& source, const fs::path& target, bool replace) {
  if (SameFile(source, target)) return CopyFileResult::kSameFile;
  std::error_code ec;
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

CopyToFolderOutcome CopyRecordingsTo(const RecordActionEnv& env,
                                     std::span<const ACallLogInfo> records, const fs::path& folder,
                                     const OverwriteQuestion& ask, const ActionProgress& control) {
  const auto texts = env.state.Texts.get();
  CopyToFolderOutcome out;
  std::optional<bool> overwrite_all;  // set by yes to all / no to all
  std::error_code ec;
  const fs::path real_folder = fs::weakly_canonical(folder, ec);

  std::size_t done = 0;
  for (; done < records.size(); ++done) {
    if (control.stop.stop_requested()) {
      out.cancelled = true;
      break;
    }
    const ACallLogInfo& record = records[done];
    const auto progress = [&] {
      if (control.progress) control.progress(done + 1, records.size());
    };
    const std::string full = ResolveRecording(env, record, 1);
    const auto rel = SafeRelative(record.WaveFilePath);
    if (full.empty() || !rel) {
      ++out.failed;
      const std::string name = FileNameOf(full.empty() ? record.WaveFilePath : full);
      out.log.push_back({FormatText((*texts)[TextId::LogCantFindFile], {name}), kLogError});
      progress();
      continue;
    }
    const fs::path target = folder / *rel;
    const fs::path target_dir = target.parent_path();
    // Checked before the folders are made (a linked subfolder must not lead
    // them elsewhere) and after.
    const auto stays_inside = [&] {
      std::error_code error;
      const fs::path real_dir = fs::weakly_canonical(target_dir, error);
      return !error && !real_folder.empty() && Inside(real_folder, real_dir);
    };
    bool folder_ok = stays_inside();
    if (folder_ok) {
      fs::create_directories(target_dir, ec);
      folder_ok = !ec && fs::is_directory(target_dir, ec) && stays_inside();
    }
    if (!folder_ok) {
      ++out.failed;
      out.log.push_back(
          {FormatText((*texts)[TextId::LogCreateFolderFail], {target_dir.native()}), kLogError});
      progress();
      continue;
    }
    bool replace = false;
    if (!SameFile(full, target) &&
        fs::symlink_status(target, ec).type() != fs::file_type::not_found) {
      if (!overwrite_all) {
        const std::string question =
            FormatText((*texts)[TextId::LogConfirmOverwrite], {target.native()});
        switch (ask ? ask(target, question) : OverwriteAnswer::kNo) {
          case OverwriteAnswer::kYes:
            replace = true;
            break;
          case OverwriteAnswer::kNo:
            break;
          case OverwriteAnswer::kYesToAll:
            overwrite_all = true;
            break;
          case OverwriteAnswer::kNoToAll:
            overwrite_all = false;
            break;
        }
      }
      if (overwrite_all) replace = *overwrite_all;
      if (!replace) {
        ++out.failed;
        progress();
        continue;
      }
    }
    switch (CopyRecordingFile(full, target, replace)) {
      case CopyFileResult::kCopied:
        ++out.ok;
        break;
      case CopyFileResult::kSameFile:
      case CopyFileResult::kExists:
        ++out.failed;
        break;
      case CopyFileResult::kFailed:
        ++out.failed;
        out.log.push_back(
            {FormatText((*texts)[TextId::LogCopyFileFail], {FileNameOf(full)}), kLogError});
        break;
    }
    progress();
  }
  out.failed += static_cast<int>(records.size() - done);  // not reached after a cancel

  out.summary = out.failed == 0
                    ? FormatText((*texts)[TextId::LogExportFilesEnd1], {std::int64_t{out.ok}})
                    : FormatText((*texts)[TextId::LogExportFilesEnd2],
                                 {std::int64_t{out.failed + out.ok}, std::int64_t{out.ok}});
  out.log.push_back({out.summary, kLogAlert});
  return out;
}

}  // namespace kelvane::core::records
