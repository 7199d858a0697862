/*
 * Applies seating rows to the channels by position, in two locked passes with a file write between
 * them. The first pass builds the new line properties as copies, the write stores them, and the
 * second pass puts the same values into the channel table.
 */
#include "core/seating/apply_seat_rows.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/config/home_folder.h"
#include "core/config/message_texts.h"
#include "core/db/line_properties.h"
#include "core/seating/seating_templates.h"
#include "core/state/core_state.h"
#include "platform/ini_file.h"

namespace kelvane::core {

std::error_code ApplySeatRows(CoreState& state, std::span<const SeatRow> rows) {
  std::vector<ALineProInfo> lines;
  {
    std::lock_guard lock(state.ChannelTableLock);
    const auto count =
        std::min(rows.size(), static_cast<std::size_t>(state.ChannelTable.ChannelCount.load()));
    for (std::size_t i = 0; i < count; ++i) {
      // Starts from the channel's current properties, so that only the four seating fields differ
      // in what is written.
      ALineProInfo line = state.ChannelTable.rows[i].LinePro;
      line.LineName = rows[i].LineID;
      line.AgentID = rows[i].AgentID;
      line.AgentName = rows[i].AgentName;
      line.Comment = rows[i].Comment;
      lines.push_back(std::move(line));
    }
  }
  if (lines.empty()) return {};
  // The file first: the lines never carry a seating that the next start
  // would not find.
  platform::IniFile linepro(state.AppDir / kSystemFolder / "linepro.ini");
  // Runs without the lock, so the channel table is not held up by the disk.
  if (const std::error_code ec = WriteLineSeats(linepro, lines)) return ec;
  const auto texts = state.Texts.get();
  std::lock_guard lock(state.ChannelTableLock);
  // The channel count is read again because it may have changed while the lock was free; the
  // smaller number keeps both indexes in range.
  const auto count =
      std::min(lines.size(), static_cast<std::size_t>(state.ChannelTable.ChannelCount.load()));
  for (std::size_t i = 0; i < count; ++i) {
    AChanInfo& channel = state.ChannelTable.rows[i];
    channel.LinePro.LineName = lines[i].LineName;
    channel.LinePro.AgentID = lines[i].AgentID;
    channel.LinePro.AgentName = lines[i].AgentName;
    channel.LinePro.Comment = lines[i].Comment;
    // The name the line is shown and logged by follows its line name.
    channel.DisplayName =
        ChannelDisplayName(channel.LinePro, static_cast<int>(i), (*texts)[TextId::LogDevName]);
  }
  return {};
}

}  // namespace kelvane::core
