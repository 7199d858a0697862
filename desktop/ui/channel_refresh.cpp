/*
 * Carries the channel table into the live view in one pass: refresh the levels, copy the rows
 * under the lock, then build and compare from the copy. Building happens after the lock is
 * released, so that other threads wait only for the copying. The recording flags are pushed last,
 * from the same copy.
 */
#include "channel_refresh.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "channel_list_model.h"
#include "core/recorder/recorder.h"
#include "core/state/core_state.h"

namespace kelvane::desktop {

ChannelRefresher::ChannelRefresher(core::Recorder& recorder)
    : recorder_(recorder), state_(recorder.State()) {}

int ChannelRefresher::Pass(ChannelListModel& model, core::DateTime now) {
  const int count = std::min(state_.ChannelTable.ChannelCount.load(), core::kMaxChannels);
  if (count <= 0) return 0;
  const auto n = static_cast<std::size_t>(count);
  // Has to come before the copy, or the rows would show the levels of the pass before.
  recorder_.ReadVoiceLevels();
  channels_.resize(n);
  // Cleared on each pass, so boards past the current board count read as not paused.
  board_paused_.assign(core::kMaxBoards, 0);
  {
    std::lock_guard lock(state_.ChannelTableLock);
    for (std::size_t i = 0; i < n; ++i)
      channels_[i] = state_.ChannelTable.rows[i];
    const int boards = std::min(state_.BoardTable.BoardCount.load(), core::kMaxBoards);
    for (int b = 0; b < boards; ++b)
      board_paused_[static_cast<std::size_t>(b)] = state_.BoardTable.rows[b].DevEnable ? 0 : 1;
  }

  const auto settings = state_.SystemSettings.get();
  const auto texts = state_.Texts.get();
  const core::ChannelRowOptions options{settings->CommonInfo.AppFuncType,
                                        settings->ViewStyle.VoxValueVisible};
  int changed = 0;
  // The model may have fewer rows than the table; the loop over the remote channels below still
  // covers the whole count.
  const int rows = std::min(count, model.rowCount());
  for (int i = 0; i < rows; ++i) {
    const core::AChanInfo& ch = channels_[static_cast<std::size_t>(i)];
    const bool paused = ch.BoardIndex >= 0 && ch.BoardIndex < core::kMaxBoards &&
                        board_paused_[static_cast<std::size_t>(ch.BoardIndex)] != 0;
    core::BuildChannelRow(row_, i, ch, paused, now, options, *texts);
    // Closed wins over the box colour. A board index of -1 gives -1 % 2 == -1, so such an open
    // channel gets the odd shade.
    const auto shade = !ch.Opened               ? ChannelListModel::Shade::kClosed
                       : ch.BoardIndex % 2 == 0 ? ChannelListModel::Shade::kEvenBox
                                                : ChannelListModel::Shade::kOddBox;
    if (model.UpdateRow(i, row_, shade)) ++changed;
  }
  for (int i = 0; i < count; ++i) {
    const core::AChanInfo& ch = channels_[static_cast<std::size_t>(i)];
    if (ch.StartMode == core::start_mode::kVoiceRemote)
      recorder_.SetClientRecordState(i, ch.RecState == core::rec_state::kRecording);
  }
  return changed;
}

}  // namespace kelvane::desktop
