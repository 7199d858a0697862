#include "core/records/web_search_condition.h"

#include "core/accounts/user_rights.h"

namespace kelvane::core::records {

TSearchCondition RightsCondition(const AMyUserRights& rights, int agent_rights_mode) {
  TSearchCondition c;
  // Directions: a filter only when the rights allow some but not all four.
  if (rights.AllDirections != 1) {
    const int allowed[] = {rights.Inbound, rights.Outbound, rights.Missed, rights.Unknown};
    for (int type = 0; type < 4; ++type) {
      if (allowed[type] == 1) c.CallTypes.push_back(type);
    }
    c.DirectionRightsOn = !c.CallTypes.empty() && c.CallTypes.size() < 4;
    if (!c.DirectionRightsOn) c.CallTypes.clear();
  }
  if (rights.ChannelScope == 2) {
    c.ChannelFilterOn = true;
    c.Channels = rights.Channels;
    if (c.Channels.size() > TSearchCondition::kMaxWebFilterItems)
      c.Channels.resize(TSearchCondition::kMaxWebFilterItems);
  }
  if (agent_rights_mode == 1 && rights.AgentScope == 2) {
    c.AgentFilterOn = true;
    c.AgentNames = rights.Agents;
    if (c.AgentNames.size() > TSearchCondition::kMaxWebFilterItems)
      c.AgentNames.resize(TSearchCondition::kMaxWebFilterItems);
  }
  return c;
}

}  // namespace kelvane::core::records
