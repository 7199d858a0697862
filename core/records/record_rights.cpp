/*
 * Turns a user's rights into the restrictions that record statements carry. OfWebUser reduces the
 * scopes to optional lists, and RightsWhere turns those into one condition with bound values. Both
 * keep two cases apart: an absent list restricts nothing, while a list that is present but empty
 * shuts out every record.
 */
#include "core/records/record_rights.h"

#include <cstddef>
#include <string_view>

#include "core/accounts/user_rights.h"

namespace kelvane::core::records {
namespace {

// A list of at most this many items reaches a statement; a scope never holds
// more (AMyUserRights keeps at most 100 channels and 36 agents).
constexpr std::size_t kMaxListed = 100;

template <class T>
std::vector<T> Capped(const std::vector<T>& items) {
  return std::vector<T>(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(
                                                           std::min(items.size(), kMaxListed)));
}

// "column in (:name0, :name1, ...)" with the values bound into `out`.
template <class T>
std::string InList(std::string_view column, std::string_view name, const std::vector<T>& values,
                   std::vector<std::pair<std::string, T>>& out) {
  // Channels 3 and 7 give "Chan in (:rChan0, :rChan1)" with rChan0 = 3 and rChan1 = 7. RightsWhere
  // turns empty lists away beforehand, as they would leave empty brackets.
  std::string sql = std::string(column) + " in (";
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::string bound = std::string(name) + std::to_string(i);
    sql.append(i == 0 ? ":" : ", :").append(bound);
    out.emplace_back(std::move(bound), values[i]);
  }
  return sql + ")";
}

}  // namespace

RecordRights RecordRights::OfWebUser(const AMyUserRights& rights, int agent_rights_mode) {
  RecordRights r;
  const bool agent_scope = agent_rights_mode == 1 && rights.AgentScope != 0;
  r.nothing_ = rights.ChannelScope == 0 && !agent_scope;
  // Scope 2 stores the list even when it is empty; another non-zero scope leaves it absent.
  if (rights.ChannelScope == 2) r.channels_ = Capped(rights.Channels);
  if (agent_rights_mode == 1 && rights.AgentScope == 2) r.agents_ = Capped(rights.Agents);
  // Directions restrict only when they allow some but not all four.
  if (rights.AllDirections != 1) {
    // The position in this array is the CallType value, so the order must stay: only inbound and
    // missed allowed gives {0, 2}.
    const int allowed[] = {rights.Inbound, rights.Outbound, rights.Missed, rights.Unknown};
    std::vector<int> types;
    for (int type = 0; type < 4; ++type) {
      if (allowed[type] == 1) types.push_back(type);
    }
    if (!types.empty() && types.size() < 4) r.call_types_ = std::move(types);
  }
  return r;
}

std::optional<BoundSql> RightsWhere(const RecordRights& rights) {
  if (rights.SeesNothing()) return std::nullopt;
  if ((rights.Channels() && rights.Channels()->empty()) ||
      (rights.Agents() && rights.Agents()->empty()) ||
      (rights.CallTypes() && rights.CallTypes()->empty())) {
    return std::nullopt;
  }
  BoundSql out;
  // Joined with "and", so a record must meet every restriction present. With none, sql stays
  // empty, which is not the same answer as the nullopt above.
  const auto add = [&out](const std::string& condition) {
    if (!out.sql.empty()) out.sql.append(" and ");
    out.sql.append(condition);
  };
  if (rights.CallTypes()) add(InList("CallType", "rType", *rights.CallTypes(), out.integers));
  if (rights.Channels()) add(InList("Chan", "rChan", *rights.Channels(), out.integers));
  if (rights.Agents()) add(InList("AgentName", "rAgent", *rights.Agents(), out.texts));
  return out;
}

}  // namespace kelvane::core::records
