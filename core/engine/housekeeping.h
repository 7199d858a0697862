#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::core {

struct EngineContext;

// Free recording space in MB above [LackSpaceInfo] MinDiskSpace: of the home
// folder's file system when no recording folder is set, else the sum over
// the recording folders (each term at least 0). Empty when a folder's space
// cannot be measured: unknown space never counts as a full disk.
std::optional<int> GetFreeRecordSpaceMB(EngineContext& ctx);

// The folder for the next recording, or '' when none has room: the default
// folder needs more than MinDiskSpace MB free, a listed folder at least
// MinDiskSpace MB; a folder of unknown space is never chosen.
std::string SelectRecordDir(EngineContext& ctx);

// Deletes the `n` oldest unlocked records and then their files; gives the
// number of files deleted and sets `records_deleted`. A record that cannot
// be deleted keeps its file.
int DeleteOldestRecords(EngineContext& ctx, int n, int& records_deleted);

// Holds the disk-full cleaning back after a pass that deleted no file, until
// the free space changes.
class DiskCleaningGate {
 public:
  bool MayClean(std::optional<int> free_mb) const;
  void PassDone(int files_deleted, std::optional<int> free_mb);

 private:
  std::optional<int> stuck_at_;
};

// 0 when the records before `date` ("yyyy-mm-dd") were deleted, else 1.
int DeleteRecordsBefore(EngineContext& ctx, std::string_view date);

// The daily history deletion (at most once a day, not before its start time
// unless `at_boot`).
void AutoDeleteHistory(EngineContext& ctx, bool at_boot);

// Removes the wave files of every dated subfolder ("20" + 6 characters) of
// `folder` whose name is below `cutoff` ("yyyymmdd"), then the subfolder when
// it is empty.
void DeleteDatedWaveFolders(EngineContext& ctx, const std::filesystem::path& folder,
                            std::string_view cutoff);
// Deletes the ".wav" files directly in `folder`; gives their count.
int DeleteWaveFilesInFolder(EngineContext& ctx, const std::filesystem::path& folder);

// Compacts System/CallLog.dat once a day.
void CompactCallLogDaily(EngineContext& ctx);

}  // namespace kelvane::core
