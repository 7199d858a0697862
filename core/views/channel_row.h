#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/config/column_sets.h"
#include "core/model/board_table.h"
#include "core/model/channel_table.h"

namespace kelvane::core {

struct MessageTexts;

// Images of a channel item in the live lists (the meaning of each index is
// fixed; the pictures belong to the face that draws them).
enum ChannelImage : std::int32_t {
  kImageOnHook = 0,
  kImageOffHook = 1,
  kImageOffline = 2,
  kImageRinging = 3,
  kImageOffHookIncoming = 4,
  kImageNotRecording = 5,
  kImageBoxDown = 6,
  kImageRecording = 7,
  kImageListening = 8,  // also: a connected box
  kImageBoxNotConnected = 9,
};

// What a live list shows of one channel: its image, the caption of the icon
// view and the text of every monitor column, indexed by the column's id (the
// order of mon_column).
struct ChannelRow {
  std::int32_t Image = kImageOnHook;
  std::string Caption;
  std::array<std::string, AMonColumnsInfo::kSize> Cells;

  bool operator==(const ChannelRow&) const = default;
};

// The settings a row depends on.
struct ChannelRowOptions {
  std::int32_t AppFuncType = 0;  // [CommonInfo] AppFuncType
  bool VoxValueVisible = false;  // [ViewStyle] VoxValueVisible
};

// Builds the row of channel `index` from its record; `board_paused` is the
// DevEnable flag of its box turned round. `now` is the wall clock.
ChannelRow BuildChannelRow(int index, const AChanInfo& ch, bool board_paused, DateTime now,
                           const ChannelRowOptions& options, const MessageTexts& texts);
// The same into `row`, reusing its strings (the refresh of 960 rows).
void BuildChannelRow(ChannelRow& row, int index, const AChanInfo& ch, bool board_paused,
                     DateTime now, const ChannelRowOptions& options, const MessageTexts& texts);

// The caption of a box item: name (address) when `show_address` is set or
// the comment is empty, else the comment; a paused box adds " (" + the
// paused text + ")".
std::string BoardCaption(const ABoardInfo& board, bool show_address, const MessageTexts& texts);

// The box's own status of a channel (channel parameter 2101) as the channel
// table keeps it: 0 -> 0, 1 -> 2, 2 -> 3, anything else -> 0.
std::int32_t MapBoxStatus(int value);

}  // namespace kelvane::core
