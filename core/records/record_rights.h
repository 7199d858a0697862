#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/records/bound_sql.h"

namespace kelvane::core {
struct AMyUserRights;
}

namespace kelvane::core::records {

// Which call records the one who asks may see. Every statement that returns
// call records or counts them (a search with its count, pages and sorting,
// the look-up of one record, the statistics) is built from the asker's
// rights, so that no page can show a record outside them whatever path built
// its condition. There is no value that stands for "no rights": rights are
// only ever made from a user's.
class RecordRights {
 public:
  // The rights of a web user: the listed channels of a channel scope that is
  // a list, the listed agents of an agent scope that is a list while agent
  // rights are in force (`agent_rights_mode` 1), and the call types of the
  // direction rights when they allow one to three of the four. A user with
  // neither a channel nor an agent scope sees nothing.
  static RecordRights OfWebUser(const AMyUserRights& rights, int agent_rights_mode);

  // Neither a channel nor an agent scope: no record at all.
  bool SeesNothing() const { return nothing_; }
  // Each restriction; empty when it restricts nothing. A list that is there
  // but empty lets no record through.
  const std::optional<std::vector<int>>& Channels() const { return channels_; }
  const std::optional<std::vector<std::string>>& Agents() const { return agents_; }
  const std::optional<std::vector<int>>& CallTypes() const { return call_types_; }

  friend bool operator==(const RecordRights&, const RecordRights&) = default;

 private:
  RecordRights() = default;

  bool nothing_ = false;
  std::optional<std::vector<int>> channels_;
  std::optional<std::vector<std::string>> agents_;
  std::optional<std::vector<int>> call_types_;
};

// The rights as a condition on CallLogTable's Chan, AgentName and CallType,
// without the word "where", with their values bound under names that start
// with "r"; sql is empty when they restrict nothing. Empty when they let no
// record through: no statement needs to run.
std::optional<BoundSql> RightsWhere(const RecordRights& rights);

}  // namespace kelvane::core::records
