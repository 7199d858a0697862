/*
 * Copies the call types, channels and agents that a web user's rights list into a new search
 * condition.
 */
#include "core/records/web_search_condition.h"

#include "core/accounts/user_rights.h"

namespace kelvane::core::records {

TSearchCondition RightsCondition(const AMyUserRights& rights, int agent_rights_mode) {
  const RecordRights allowed = RecordRights::OfWebUser(rights, agent_rights_mode);
  TSearchCondition c;
  // Without a list the filter stays off; a list that is present but empty still turns it on, and
  // WebConditionWhere then matches nothing.
  if (allowed.CallTypes()) {
    c.DirectionRightsOn = true;
    c.CallTypes = *allowed.CallTypes();
  }
  if (allowed.Channels()) {
    c.ChannelFilterOn = true;
    c.Channels = *allowed.Channels();
  }
  if (allowed.Agents()) {
    c.AgentFilterOn = true;
    c.AgentNames = *allowed.Agents();
  }
  return c;
}

}  // namespace kelvane::core::records
