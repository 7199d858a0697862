#include "core/recorder/disk_keeper.h"

#include "core/config/text_format.h"
#include "core/engine/engine_context.h"
#include "core/state/core_state.h"

namespace kelvane::core {

DiskKeeper::DiskKeeper(EngineContext& ctx) : ctx_(ctx) {}

void DiskKeeper::SecondTick() {
  CoreState& state = ctx_.state;
  free_mb_ = GetFreeRecordSpaceMB(ctx_);
  // Unknown space never counts as a full disk.
  if (free_mb_) state.FreeRecordSpaceMB = *free_mb_;
  record_dir_ = SelectRecordDir(ctx_);
  AutoDeleteHistory(ctx_, false);
  if (cleaning_counter_.Advance()) Clean();
}

void DiskKeeper::Clean() {
  CoreState& state = ctx_.state;
  const auto settings = state.SystemSettings.get();
  const auto& space = settings->LackSpaceInfo;
  const int free_mb = state.FreeRecordSpaceMB.load();
  if (!space.AutoDelEnable || free_mb > space.SpaceThreshToDel || space.FileNumToDel <= 0 ||
      !gate_.MayClean(free_mb))
    return;
  const auto texts = state.Texts.get();
  state.logs.LogMessage(
      FormatText((*texts)[TextId::LogClearingStart], {std::int64_t{space.FileNumToDel}}),
      kLogAlert);
  int records = 0;
  const int files = DeleteOldestRecords(ctx_, space.FileNumToDel, records);
  gate_.PassDone(files, GetFreeRecordSpaceMB(ctx_));
  state.logs.LogMessage(
      FormatText((*texts)[TextId::LogClearingEnd], {std::int64_t{records}, std::int64_t{files}}),
      kLogAlert);
}

}  // namespace kelvane::core
