/*
 * Builds the texts and image that a live list shows for one channel, and the caption of a box.
 * BuildChannelRow copies the plain fields and leaves the image, length, recording state, start
 * mode and note to helpers. Those except the note share one split: with AppFuncType 1 they go by
 * BoardConnected, DevStatus and ChanFlag; otherwise the image and length follow the line or the
 * recording, depending on StartMode. The row may hold an earlier refresh, so each helper replaces
 * its cell before adding to it.
 */
#include "core/views/channel_row.h"

#include <algorithm>
#include <chrono>

#include "core/config/message_texts.h"
#include "core/config/time_texts.h"
#include "core/devices/device.h"

namespace kelvane::core {
namespace {

constexpr std::int32_t kAppFuncBoxControlled = 1;

// Indexes into ChannelRow::Cells, so the order here must stay that of mon_column; moving one entry
// puts texts under the wrong headings.
enum Cell : std::size_t {
  kCellChannel,
  kCellLineName,
  kCellAgentID,
  kCellAgentName,
  kCellRings,
  kCellCallerID,
  kCellDtmf,
  kCellLength,
  kCellRecState,
  kCellStartMode,
  kCellDeviceIP,
  kCellNote,
};

// Indexed by StartMode 0 to 5; SetStartMode checks that range before it reads.
constexpr TextId kStartModeTexts[] = {
    TextId::StartModeVolControl,    TextId::StartModeKeyControl, TextId::StartModeVoxControl,
    TextId::StartModeManualControl, TextId::StartModeWPControl,  TextId::StartModeTRControl,
};

// True for 0 but also for values outside 0 to 5, such as 6, which are then shown by line state
// while SetStartMode leaves their text empty.
bool ByLineVoltage(std::int32_t mode) {
  return mode < 1 || mode > 5;
}

std::int32_t LineImage(const AChanInfo& ch) {
  switch (ch.LineState) {
    case line_state::kOnHook:
      return ch.Incoming ? kImageRinging : kImageOnHook;
    case line_state::kOffHook:
      return ch.Incoming ? kImageOffHookIncoming : kImageOffHook;
    default:
      return kImageOffline;
  }
}

std::int32_t Image(const AChanInfo& ch, const ChannelRowOptions& options) {
  if (options.AppFuncType == kAppFuncBoxControlled) {
    // In this mode a lost box hides the other states. Below, the line-voltage channels are handled
    // before that test and show their line state even when the box is down.
    if (!ch.BoardConnected) return kImageBoxDown;
    if (ch.DevStatus == 0) return LineImage(ch);
    return ch.ChanFlag == 1 ? kImageRecording : kImageNotRecording;
  }
  if (ByLineVoltage(ch.StartMode)) return LineImage(ch);
  if (!ch.BoardConnected) return kImageBoxDown;
  return ch.RecState == rec_state::kRecording ? kImageRecording : kImageNotRecording;
}

// "hh:nn:ss" of the time since `from`; a clock set back shows 00:00:00.
std::string Elapsed(DateTime from, DateTime now) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - from).count();
  return MillisecondsToTimeStr(std::max<long long>(ms, 0));
}

void SetLength(std::string& cell, const AChanInfo& ch, DateTime now,
               const ChannelRowOptions& options) {
  cell.clear();
  if (options.AppFuncType == kAppFuncBoxControlled) {
    if (ch.ChanFlag == 1) cell = Elapsed(ch.ChanFlagTime, now);
  } else if (ByLineVoltage(ch.StartMode)) {
    // A mobile channel can be off hook before it is connected; the time stays blank until
    // Connected is set, then counts from OffHookTime, not from the connection.
    const bool mobile_waiting = ch.ChanType == kChanTypeMobile && !ch.Connected;
    if (ch.LineState == line_state::kOffHook && !mobile_waiting)
      cell = Elapsed(ch.OffHookTime, now);
  } else if (ch.RecState == rec_state::kRecording) {
    cell = Elapsed(ch.RecStartTime, now);
  }
}

void SetRecState(std::string& cell, const AChanInfo& ch, const ChannelRowOptions& options,
                 const MessageTexts& texts) {
  if (options.AppFuncType == kAppFuncBoxControlled) {
    if (!ch.BoardConnected)
      cell.clear();
    else
      cell = texts[ch.ChanFlag == 1 ? TextId::RecStateRecording : TextId::RecStateFree];
  } else if (ch.RecState != rec_state::kFree) {
    // RecPaused counts only while RecState is not free; a free channel shows free or disabled
    // whatever it holds.
    cell = texts[ch.RecPaused != 0 ? TextId::LogDevicePaused : TextId::RecStateRecording];
  } else {
    cell = texts[ch.LinePro.RecordEnable ? TextId::RecStateFree : TextId::RecStateDisabled];
  }
}

void SetStartMode(std::string& cell, const AChanInfo& ch, const ChannelRowOptions& options,
                  const MessageTexts& texts) {
  cell.clear();
  if (options.AppFuncType == kAppFuncBoxControlled) {
    if (!ch.BoardConnected) return;
    // At most one test matches. MapBoxStatus yields just 0, 2 and 3, the values with a text here;
    // another value leaves the cell blank.
    if (ch.DevStatus == 0) cell = texts[TextId::StartModeVolControl];
    if (ch.DevStatus == 2) cell = texts[TextId::StartModeVoxControl];
    if (ch.DevStatus == 3) cell = texts[TextId::StartModeManualControl];
  } else if (ch.StartMode >= 0 && ch.StartMode <= 5) {
    cell = texts[kStartModeTexts[ch.StartMode]];
  }
}

// With the comment "Desk", a client on port 5000 and a visible voice level of 12, the cell reads
// "Desk[", the ClientIP, then ":5000] (12)"; with neither comment nor client it is just "12".
void SetNote(std::string& cell, const AChanInfo& ch, const ChannelRowOptions& options) {
  cell = ch.LinePro.Comment;
  if (!ch.ClientIP.empty()) {
    cell += '[';
    cell += ch.ClientIP;
    cell += ':';
    cell += std::to_string(ch.ClientPort);
    cell += ']';
  }
  if (!options.VoxValueVisible) return;
  if (cell.empty()) {
    cell = std::to_string(ch.VoiceLevel);
  } else {
    cell += " (";
    cell += std::to_string(ch.VoiceLevel);
    cell += ')';
  }
}

}  // namespace

void BuildChannelRow(ChannelRow& row, int index, const AChanInfo& ch, bool board_paused,
                     DateTime now, const ChannelRowOptions& options, const MessageTexts& texts) {
  row.Image = Image(ch, options);

  // The index counts from 0 but is shown from 1, so index 0 reads "1". A DisplayName replaces the
  // number in the caption only; the channel cell keeps it.
  row.Caption = ch.DisplayName.empty() ? std::to_string(index + 1) : ch.DisplayName;
  if (options.VoxValueVisible) {
    row.Caption += ": ";
    row.Caption += std::to_string(ch.VoiceLevel);
  }

  auto& cells = row.Cells;
  cells[kCellChannel] = std::to_string(index + 1);
  cells[kCellLineName] = ch.LinePro.LineName;
  cells[kCellAgentID] = ch.LinePro.AgentID;
  cells[kCellAgentName] = ch.LinePro.AgentName;
  if (ch.Rings == 0)
    cells[kCellRings].clear();
  else
    cells[kCellRings] = std::to_string(ch.Rings);
  cells[kCellCallerID] = ch.CallerID;
  cells[kCellDtmf] = ch.Dialled;
  SetLength(cells[kCellLength], ch, now, options);
  SetRecState(cells[kCellRecState], ch, options, texts);
  SetStartMode(cells[kCellStartMode], ch, options, texts);
  cells[kCellDeviceIP] = ch.BoardName;
  if (board_paused) {
    cells[kCellDeviceIP] += " (";
    cells[kCellDeviceIP] += texts[TextId::LogDevicePaused];
    cells[kCellDeviceIP] += ')';
  }
  SetNote(cells[kCellNote], ch, options);
}

ChannelRow BuildChannelRow(int index, const AChanInfo& ch, bool board_paused, DateTime now,
                           const ChannelRowOptions& options, const MessageTexts& texts) {
  ChannelRow row;
  BuildChannelRow(row, index, ch, board_paused, now, options, texts);
  return row;
}

std::string BoardCaption(const ABoardInfo& board, bool show_address, const MessageTexts& texts) {
  // The || binds tighter than the ?:, so either condition selects Name.
  std::string caption = show_address || board.Comment.empty() ? board.Name : board.Comment;
  if (!board.DevEnable) {
    caption += " (";
    caption += texts[TextId::LogDevicePaused];
    caption += ')';
  }
  return caption;
}

std::int32_t MapBoxStatus(int value) {
  switch (value) {
    case 1:
      return 2;
    case 2:
      return 3;
    default:
      return 0;
  }
}

}  // namespace kelvane::core
