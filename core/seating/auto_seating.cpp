#include "core/seating/auto_seating.h"

#include <mutex>
#include <string>
#include <system_error>

#include "core/config/home_folder.h"
#include "core/config/message_texts.h"
#include "core/config/time_texts.h"
#include "core/seating/seating_rule.h"
#include "core/seating/seating_templates.h"
#include "core/state/core_state.h"

namespace kelvane::core {

AutoSeating::AutoSeating(CoreState& state)
    : state_(state), file_(state.AppDir / kSystemFolder / "Agents.dat") {}

void AutoSeating::Run(std::chrono::system_clock::time_point now) {
  const auto settings = state_.SystemSettings.get();
  const AAutoSeatingParams& params = settings->AutoSeatingParams;
  if (!params.AutoApply) return;
  const int id = ChooseSeatingTemplate(params, ToLocalSeconds(now));
  int last = last_applied_.load();
  std::error_code ec;
  if (id == -1 || id == last || !std::filesystem::exists(file_, ec)) return;
  // One read-only query: in WAL mode it does not wait for a writer.
  const auto rows = LoadSeatRows(file_, id);
  if (!rows) return;
  const auto texts = state_.Texts.get();
  {
    std::lock_guard lock(state_.ChannelTableLock);
    const int count = state_.ChannelTable.ChannelCount.load();
    for (const SeatRow& row : *rows) {
      if (row.Chan < 1) continue;
      if (row.Chan > count) break;
      ALineProInfo& line = state_.ChannelTable.rows[row.Chan - 1].LinePro;
      line.LineName = std::string(TrimText(row.LineID));
      line.AgentID = std::string(TrimText(row.AgentID));
      line.AgentName = std::string(TrimText(row.AgentName));
      line.Comment = std::string(TrimText(row.Comment));
      // The name the line is shown and logged by follows its line name.
      state_.ChannelTable.rows[row.Chan - 1].DisplayName =
          ChannelDisplayName(line, row.Chan - 1, (*texts)[TextId::LogDevName]);
    }
  }
  // A change of the agents meanwhile keeps its reset.
  last_applied_.compare_exchange_strong(last, id);
}

void AutoSeating::AgentsChanged() {
  last_applied_.store(-1);
}

}  // namespace kelvane::core
