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
  const auto texts = state.Texts.get();
  {
    std::lock_guard lock(state.ChannelTableLock);
    const auto count =
        std::min(rows.size(), static_cast<std::size_t>(state.ChannelTable.ChannelCount.load()));
    for (std::size_t i = 0; i < count; ++i) {
      ALineProInfo& line = state.ChannelTable.rows[i].LinePro;
      line.LineName = rows[i].LineID;
      line.AgentID = rows[i].AgentID;
      line.AgentName = rows[i].AgentName;
      line.Comment = rows[i].Comment;
      // The name the line is shown and logged by follows its line name.
      state.ChannelTable.rows[i].DisplayName =
          ChannelDisplayName(line, static_cast<int>(i), (*texts)[TextId::LogDevName]);
      lines.push_back(line);
    }
  }
  if (lines.empty()) return {};
  platform::IniFile linepro(state.AppDir / kSystemFolder / "linepro.ini");
  return WriteLineSeats(linepro, lines);
}

}  // namespace kelvane::core
