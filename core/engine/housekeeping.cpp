/*
 * Measures recording space, picks the folder for new recordings and deletes old records and wave
 * files. Space is counted in whole MB above the configured minimum, and a folder that cannot be
 * measured gives an empty result, which callers must keep apart from 0. The daily jobs note their
 * date in the system ini file before they work, so a failed run is not repeated the same day.
 * Folder lists are copied under their locks, so slow disk work runs without holding them.
 */
#include "core/engine/housekeeping.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/config/home_folder.h"
#include "core/config/text_format.h"
#include "core/config/time_span.h"
#include "core/config/time_texts.h"
#include "core/db/call_log_store.h"
#include "core/engine/engine_context.h"
#include "core/engine/wave_paths.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/ini_file.h"

namespace kelvane::core {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kSystemIniMode = 0600;

void Log(CoreState& state, TextId id, std::initializer_list<FormatArg> args, int level) {
  const auto texts = state.Texts.get();
  state.logs.LogMessage(FormatText((*texts)[id], args), level);
}

// Whole MB, rounded down: 1.9 MB free gives 1.
std::optional<long long> FreeMB(EngineContext& ctx, const fs::path& folder) {
  const auto space = ctx.disk_space(folder);
  if (!space) return std::nullopt;
  return static_cast<long long>(space->free_bytes / 1048576);
}

// Returns a copy, so the caller can measure each folder after the lock is released.
std::vector<std::string> RecordDirs(CoreState& state) {
  std::lock_guard lock(state.RecordDirsLock);
  return state.RecordDirs;
}

// Compares without regard to case, so ".WAV" matches ".wav"; a text shorter than the tail never
// matches.
bool IEndsWith(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  return std::equal(tail.begin(), tail.end(), text.end() - tail.size(),
                    [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

}  // namespace

std::optional<int> GetFreeRecordSpaceMB(EngineContext& ctx) {
  const long long min = ctx.state.SystemSettings.get()->LackSpaceInfo.MinDiskSpace;
  const std::vector<std::string> dirs = RecordDirs(ctx.state);
  long long total = 0;
  if (dirs.empty()) {
    const auto free = FreeMB(ctx, ctx.state.AppDir);
    if (!free) return std::nullopt;
    total = std::max(0LL, *free - min);
  } else {
    for (const auto& dir : dirs) {
      const auto free = FreeMB(ctx, dir);
      // One folder of unknown space makes the whole sum unknown, rather than too small.
      if (!free) return std::nullopt;
      // With a minimum of 500, folders with 800 and 300 MB free give 300 + 0: a folder below the
      // minimum takes nothing from the others.
      total += std::max(0LL, *free - min);
    }
  }
  // The sum is capped at the largest int before the cast, which could not hold more.
  return static_cast<int>(std::min<long long>(total, std::numeric_limits<int>::max()));
}

std::string SelectRecordDir(EngineContext& ctx) {
  const long long min = ctx.state.SystemSettings.get()->LackSpaceInfo.MinDiskSpace;
  const std::vector<std::string> dirs = RecordDirs(ctx.state);
  if (dirs.empty()) {
    const auto free = FreeMB(ctx, ctx.state.DefaultDataDir);
    return free && *free > min ? ctx.state.DefaultDataDir.string() : std::string();
  }
  // The first folder in list order with enough room wins, so later ones are used only once the
  // earlier ones fill up or cannot be measured.
  for (const auto& dir : dirs) {
    const auto free = FreeMB(ctx, dir);
    if (free && *free >= min) return dir;
  }
  return {};
}

int DeleteOldestRecords(EngineContext& ctx, int n, int& records_deleted) {
  records_deleted = 0;
  if (n < 1) return 0;
  const auto rows = ctx.store.OldestUnlocked(n);
  // A failed query deletes nothing and looks to the caller like an empty result.
  if (!rows) return 0;
  int files_deleted = 0;
  const DateTime now = ctx.clock.now();
  for (std::size_t i = 0; i < rows->size() && i < static_cast<std::size_t>(n); ++i) {
    const StoredRecordFile& row = (*rows)[i];
    const std::string full = ResolveWaveFilePath(ctx.state, row.WaveFilePath, 2, now);
    // The file goes only after its record is gone.
    if (ctx.store.Delete(row.ID) != 0) continue;
    ++records_deleted;
    // Missed calls and unanswered outgoing calls without a file are passed over silently; for
    // other call types the missing path is logged. The record is gone and counted either way.
    if (TrimText(full).empty()) {
      if (row.CallType != call_type::kMissed && row.CallType != call_type::kOutgoingUnanswered)
        Log(ctx.state, TextId::LogCantFindFile, {row.WaveFilePath}, kLogInformation);
      continue;
    }
    std::error_code ec;
    if (!fs::exists(full, ec)) continue;
    if (fs::remove(full, ec) && !ec)
      ++files_deleted;
    else
      Log(ctx.state, TextId::LogDeleteFileFail, {full}, kLogError);
  }
  return files_deleted;
}

// After a pass at 120 MB that deleted no file, cleaning is refused while 120 MB are free and
// allowed again at 119 or 121. An unknown space never allows it.
bool DiskCleaningGate::MayClean(std::optional<int> free_mb) const {
  if (!free_mb) return false;
  return !stuck_at_ || *stuck_at_ != *free_mb;
}

void DiskCleaningGate::PassDone(int files_deleted, std::optional<int> free_mb) {
  // Only deleted files count here: a pass that removed nothing but records still sets the hold.
  if (files_deleted > 0)
    stuck_at_.reset();
  else
    stuck_at_ = free_mb;
}

int DeleteRecordsBefore(EngineContext& ctx, std::string_view date) {
  return ctx.store.DeleteBefore(date) == 0 ? 0 : 1;
}

void AutoDeleteHistory(EngineContext& ctx, bool at_boot) {
  CoreState& state = ctx.state;
  const auto settings = state.SystemSettings.get();
  const auto& his = settings->AutoDelHisDataInfo;
  if (!his.AutoDelEnable) return;
  const DateTime now = ctx.clock.now();
  const std::string today = LocalDateText(now);
  if (his.LastDelDate == today) return;
  // This compares texts, so StartTime must have the same zero-padded form as LocalTimeText for the
  // order to be that of the clock.
  if (!at_boot && LocalTimeText(now) < his.StartTime) return;

  // The date goes both into the live settings, which the check above reads, and into the ini file,
  // which keeps it after a restart. The snapshot in `settings` stays as it was, so `his` remains
  // usable below.
  state.SystemSettings.update([&today](Settings& s) { s.AutoDelHisDataInfo.LastDelDate = today; });
  platform::IniFile ini(state.SystemIniPath(), kSystemIniMode);
  ini.write_string("AutoDelHisDataInfo", "LastDelDate", today);

  const DateTime cutoff_day = DaysBefore(now, his.DelDaysAgo);
  const std::string cutoff = LocalDateText(cutoff_day);
  if (DeleteRecordsBefore(ctx, cutoff) == 0)
    Log(state, TextId::LogDelHisRecordSucc, {cutoff}, kLogAlert);
  else
    Log(state, TextId::LogDelHisRecordFail, {cutoff}, kLogAlert);

  // The same day in the form of the folder names, so that records and folders are cut off at one
  // date.
  const std::string folder_cutoff = DayFolderText(cutoff_day);
  std::vector<std::string> folders{(state.AppDir / kDataFolder).string() + "/"};
  {
    std::lock_guard lock(state.FindDirsLock);
    for (std::string dir : state.FindDirs) {
      // Either kind of slash counts as an ending, so none is added twice.
      if (!dir.ends_with('/') && !dir.ends_with('\\')) dir += '/';
      folders.push_back(std::move(dir));
    }
  }
  for (const auto& folder : folders) {
    Log(state, TextId::LogDelHisRecFilesFromFolder, {folder, cutoff}, kLogAlert);
    DeleteDatedWaveFolders(ctx, folder, folder_cutoff);
  }
}

void DeleteDatedWaveFolders(EngineContext& ctx, const fs::path& folder, std::string_view cutoff) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  // The names are collected first, because removing entries during a directory walk leaves it
  // unspecified whether the walk sees the change.
  std::vector<fs::path> old;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code type_ec;
    // Names of equal length with the digits of year, month and day sort by date: with cutoff
    // "20240310", "20240309" goes and "20240310" stays.
    if (name.size() == 8 && name.starts_with("20") && name < cutoff && it->is_directory(type_ec))
      old.push_back(it->path());
  }
  for (const auto& dir : old) {
    DeleteWaveFilesInFolder(ctx, dir);
    fs::remove(dir, ec);  // stays when it still holds other files
  }
}

int DeleteWaveFilesInFolder(EngineContext& ctx, const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return 0;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code for the type check, so one unreadable entry does not end the walk.
    std::error_code type_ec;
    if (IEndsWith(it->path().filename().string(), ".wav") && it->is_regular_file(type_ec))
      files.push_back(it->path());
  }
  int count = 0;
  for (const auto& file : files) {
    std::error_code rm_ec;
    if (fs::remove(file, rm_ec) && !rm_ec) {
      Log(ctx.state, TextId::LogDelHisRecFile, {file.string()}, kLogAlert);
      ++count;
    } else {
      Log(ctx.state, TextId::LogDeleteFileFail, {file.string()}, kLogError);
    }
  }
  return count;
}

void CompactCallLogDaily(EngineContext& ctx) {
  platform::IniFile ini(ctx.state.SystemIniPath(), kSystemIniMode);
  const std::string today = LocalDateText(ctx.clock.now());
  if (ini.read_string("CompactDBInfo", "LastDate") == today) return;
  // Written before the file is looked for, so a day without the file or with a failed compaction
  // also counts as done.
  ini.write_string("CompactDBInfo", "LastDate", today);
  const fs::path file = ctx.state.AppDir / kSystemFolder / "CallLog.dat";
  std::error_code ec;
  if (fs::exists(file, ec)) ctx.store.Compact(file);
}

}  // namespace kelvane::core
