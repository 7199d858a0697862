#include "channel_refresh.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "channel_list_model.h"
#include "core/state/core_state.h"
#include "live_device.h"

namespace kelvane::desktop {
namespace {

using core::kRecStateRecording;

constexpr std::int32_t kStartModeRemote = 4;
constexpr int kClientStateRecording = 5;

}  // namespace

ChannelRefresher::ChannelRefresher(core::CoreState& state, LiveDevice& device)
    : state_(state), device_(device) {}

int ChannelRefresher::Pass(ChannelListModel& model, core::DateTime now) {
  const int count = std::min(state_.ChannelTable.ChannelCount.load(), core::kMaxChannels);
  if (count <= 0) return 0;
  const auto n = static_cast<std::size_t>(count);
  levels_.resize(n);
  level_read_.assign(n, 0);
  for (int i = 0; i < count; ++i) {
    if (const auto level = device_.ChannelParam(i, kChannelParamVoiceLevel)) {
      levels_[static_cast<std::size_t>(i)] = *level;
      level_read_[static_cast<std::size_t>(i)] = 1;
    }
  }
  channels_.resize(n);
  board_paused_.assign(core::kMaxBoards, 0);
  {
    std::lock_guard lock(state_.ChannelTableLock);
    for (std::size_t i = 0; i < n; ++i) {
      core::AChanInfo& row = state_.ChannelTable.rows[i];
      if (level_read_[i] != 0) row.VoiceLevel = levels_[i];
      channels_[i] = row;
    }
    const int boards = std::min(state_.BoardTable.BoardCount.load(), core::kMaxBoards);
    for (int b = 0; b < boards; ++b)
      board_paused_[static_cast<std::size_t>(b)] = state_.BoardTable.rows[b].DevEnable ? 0 : 1;
  }

  const auto settings = state_.SystemSettings.get();
  const auto texts = state_.Texts.get();
  const core::ChannelRowOptions options{settings->CommonInfo.AppFuncType,
                                        settings->ViewStyle.VoxValueVisible};
  int changed = 0;
  const int rows = std::min(count, model.rowCount());
  for (int i = 0; i < rows; ++i) {
    const core::AChanInfo& ch = channels_[static_cast<std::size_t>(i)];
    const bool paused = ch.BoardIndex >= 0 && ch.BoardIndex < core::kMaxBoards &&
                        board_paused_[static_cast<std::size_t>(ch.BoardIndex)] != 0;
    core::BuildChannelRow(row_, i, ch, paused, now, options, *texts);
    const auto shade = !ch.Opened               ? ChannelListModel::Shade::kClosed
                       : ch.BoardIndex % 2 == 0 ? ChannelListModel::Shade::kEvenBox
                                                : ChannelListModel::Shade::kOddBox;
    if (model.UpdateRow(i, row_, shade)) ++changed;
  }
  for (int i = 0; i < count; ++i) {
    const core::AChanInfo& ch = channels_[static_cast<std::size_t>(i)];
    if (ch.StartMode == kStartModeRemote)
      device_.SetClientChannelState(i, kClientStateRecording,
                                    ch.RecState == core::rec_state::kRecording ? 1 : 0);
  }
  return changed;
}

void ChannelRefresher::ReadBoxStatus() {
  const int count = std::min(state_.ChannelTable.ChannelCount.load(), core::kMaxChannels);
  std::vector<std::pair<int, std::int32_t>> read;
  for (int i = 0; i < count; ++i)
    if (const auto status = device_.ChannelParam(i, kChannelParamBoxStatus))
      read.emplace_back(i, core::MapBoxStatus(*status));
  std::lock_guard lock(state_.ChannelTableLock);
  for (const auto& [i, status] : read)
    if (state_.ChannelTable.in_range(i)) state_.ChannelTable.rows[i].DevStatus = status;
}

}  // namespace kelvane::desktop
