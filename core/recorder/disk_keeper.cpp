/*
 * Measures the recording space on each tick and deletes the oldest records when it runs short.
 * SecondTick stores the free space and the folder of the next recording, runs the history deletion
 * and then, when the counter allows, Clean, which reads the stored value. The two getters copy the
 * findings under found_lock_, which is not held while measuring or deleting.
 */
#include "core/recorder/disk_keeper.h"

#include <utility>

#include "core/config/text_format.h"
#include "core/engine/engine_context.h"
#include "core/state/core_state.h"

namespace kelvane::core {

DiskKeeper::DiskKeeper(EngineContext& ctx) : ctx_(ctx) {}

void DiskKeeper::SecondTick() {
  CoreState& state = ctx_.state;
  const std::optional<int> free_mb = GetFreeRecordSpaceMB(ctx_);
  // Unknown space never counts as a full disk.
  if (free_mb) state.FreeRecordSpaceMB = *free_mb;
  std::string record_dir = SelectRecordDir(ctx_);
  {
    std::lock_guard lock(found_lock_);
    free_mb_ = free_mb;
    record_dir_ = std::move(record_dir);
  }
  AutoDeleteHistory(ctx_, false);
  if (cleaning_counter_.Advance()) Clean();
}

std::optional<int> DiskKeeper::FreeSpaceMB() const {
  std::lock_guard lock(found_lock_);
  return free_mb_;
}

std::optional<std::string> DiskKeeper::RecordDir() const {
  std::lock_guard lock(found_lock_);
  return record_dir_;
}

void DiskKeeper::Clean() {
  CoreState& state = ctx_.state;
  const auto settings = state.SystemSettings.get();
  const auto& space = settings->LackSpaceInfo;
  const int free_mb = state.FreeRecordSpaceMB.load();
  // A threshold of 500 cleans at 500 MB free but not at 501. The gate is asked last, once a pass
  // is otherwise due.
  if (!space.AutoDelEnable || free_mb > space.SpaceThreshToDel || space.FileNumToDel <= 0 ||
      !gate_.MayClean(free_mb))
    return;
  const auto texts = state.Texts.get();
  state.logs.LogMessage(
      FormatText((*texts)[TextId::LogClearingStart], {std::int64_t{space.FileNumToDel}}),
      kLogAlert);
  int records = 0;
  const int files = DeleteOldestRecords(ctx_, space.FileNumToDel, records);
  // Measured again, because the pass may have freed space and the gate is to know the space left
  // after it.
  gate_.PassDone(files, GetFreeRecordSpaceMB(ctx_));
  state.logs.LogMessage(
      FormatText((*texts)[TextId::LogClearingEnd], {std::int64_t{records}, std::int64_t{files}}),
      kLogAlert);
}

}  // namespace kelvane::core
