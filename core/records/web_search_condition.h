#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/records/record_rights.h"

namespace kelvane::core {
struct AMyUserRights;
}

namespace kelvane::core::records {

// The web search of one session: what its form asked for and what the user's
// rights restrict it to. The lists hold at most kMaxWebFilterItems each.
struct TSearchCondition {
  static constexpr std::size_t kMaxWebFilterItems = 100;

  bool TimeRangeOn = false;
  std::string RangeStart;  // "yyyy-MM-ddhh:nn:ss"
  std::string RangeEnd;
  bool CallerOn = false;
  std::string CallerText;
  bool KeysOn = false;
  std::string KeysText;
  bool CommentOn = false;
  std::string CommentText;
  bool MinLengthOn = false;
  int MinSeconds = 0;
  bool MaxLengthOn = false;
  int MaxSeconds = -1;
  // The direction boxes of the form (0 or 1 each).
  int Inbound = 0;
  int Outbound = 0;
  int Missed = 0;
  int Unknown = 0;
  bool ChannelFilterOn = false;
  std::vector<int> Channels;
  bool AgentFilterOn = false;
  std::vector<std::string> AgentNames;
  bool LineFilterOn = false;
  std::vector<std::string> LineNames;
  bool AgentNameOn = false;
  std::string AgentNameText;
  bool MinRingsOn = false;
  int MinRings = 0;
  bool MaxRingsOn = false;
  int MaxRings = 100;
  // The call types the user's rights allow, when they do not allow all.
  bool DirectionRightsOn = false;
  std::vector<int> CallTypes;

  friend bool operator==(const TSearchCondition&, const TSearchCondition&) = default;
};

// What the user's rights alone restrict a search to, with none of the
// form's own filters: the direction rights, the listed channels of a channel
// scope that is a list, and the listed agents of an agent scope that is a
// list while agent rights are in force. The form starts its lists from it.
TSearchCondition RightsCondition(const AMyUserRights& rights, int agent_rights_mode);

// A web search as it reaches the database: the rights of the user who asks,
// which every statement on the call records applies, and what the search
// form asked for (none of its filters: every record the rights allow). It
// cannot be made without the rights.
struct WebRecordCondition {
  explicit WebRecordCondition(RecordRights rights, TSearchCondition search = {})
      : Rights(std::move(rights)), Search(std::move(search)) {}

  RecordRights Rights;
  TSearchCondition Search;
};

}  // namespace kelvane::core::records
