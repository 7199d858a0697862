#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/accounts/user_row.h"

namespace kelvane::core {

// The rights of a web account as its text columns hold them, the ticks of
// the account editor that write and read them, the cells of the users list
// and the decoded rights of a logged-in web user. Pure functions, any thread.
// Every column text has the blanks around it removed before it is compared;
// comparisons are exact (case-sensitive).

// The editor's ticks. Channels[0] and Agents[0] are the "all" items; item n
// of Channels is channel n. AgentItems holds the texts of the agent items
// (AgentItems[0] the "all" item), one per entry of Agents.
struct RightsTicks {
  bool Admin = false;
  bool ViewChannels = false;
  bool Search = false;
  bool PlayFile = false;
  bool DownloadFile = false;
  bool DelFile = false;
  // Inbound, outbound, missed, unknown.
  std::array<bool, 4> Directions{true, true, true, true};
  std::vector<bool> Channels;
  std::vector<std::string> AgentItems;
  std::vector<bool> Agents;
};

// The columns that the editor writes.
struct RightsColumns {
  long long Admin = 0;
  std::string ViewRight;
  std::string SearchRight;
  std::string PlayRight;
  std::string DelRight;
  std::string SearchRight2;
  std::string ReserveStr;

  friend bool operator==(const RightsColumns&, const RightsColumns&) = default;
};

// The columns for these ticks: an administrator gets every right ("all" as
// the scopes and directions) whatever the other boxes show; without the
// search right every search column is empty. The agent scope is written only
// while `agent_rights_mode` is 1. Four ticked directions are stored as ''.
RightsColumns EncodeRights(const RightsTicks& ticks, int agent_rights_mode);
// Puts the columns into `row` (its name, password and comment untouched).
void ApplyRights(const RightsColumns& columns, UserRow& row);

// Reads the rights of `row` back into `ticks`, whose Channels and Agents
// lists are filled (their sizes are the item counts) and unticked by this
// call. Channel numbers outside 1 .. item count - 1 are ignored; false (the
// account cannot be edited) when a channel item is not a decimal number.
// With an empty SearchRight and SearchRight2 the search box is unticked; an
// empty SearchRight with a non-empty SearchRight2 leaves it as it was unless
// the agent scope is read (`agent_rights_mode` 1), which ticks it. Four
// characters of ReserveStr untick the directions whose character is "0";
// any other length ticks all four.
bool ReadRights(const UserRow& row, int agent_rights_mode, RightsTicks& ticks);

// The words of the users list (Right.Yes, Right.No, Right.All, Right.Part).
struct RightWords {
  std::string Yes;
  std::string No;
  std::string All;
  std::string Part;
};

// The cells of one users-list row after the name.
struct UserListCells {
  std::string Admin;  // yes, or '' for other accounts
  std::string View;
  std::string Search;  // all, part or no, from both scopes
  std::string Play;
  std::string Download;
  std::string Delete;
  std::string Comment;
  std::string ID;  // decimal; the hidden cell
};
UserListCells UserListRow(const UserRow& row, const RightWords& words);

// The decoded rights of a web user. The scopes: 0 none (agents: not set),
// 1 all, 2 the listed ones.
struct AMyUserRights {
  static constexpr std::size_t kMaxChannels = 100;
  static constexpr std::size_t kMaxAgents = 36;

  std::string UserName;
  int ViewRight = 0;
  int ChannelScope = 0;
  std::vector<int> Channels;  // 1-based, in text order, at most kMaxChannels
  int AgentScope = 0;
  std::vector<std::string> Agents;  // at most kMaxAgents
  int PlayRight = 0;
  int DownloadRight = 0;
  int DelRight = 0;
  int AllDirections = 1;  // when 0, the four below apply
  int Inbound = 0;
  int Outbound = 0;
  int Missed = 0;
  int Unknown = 0;

  friend bool operator==(const AMyUserRights&, const AMyUserRights&) = default;
};

// The rights of `row` for a user logged in as `user_name` (kept as given).
// An administrator (Admin 1) has every right and all channels, and all
// agents while `agent_rights_mode` is 1; the agent scope of other accounts
// is read only while it is 1. ReserveStr restricts the directions only when
// it has four characters and is neither "1111" nor "0000".
AMyUserRights DecodeUserRights(const UserRow& row, std::string_view user_name,
                               int agent_rights_mode);

// SearchRight into the channel scope: '' none, "all" all, otherwise the
// "|"-separated numbers: empty items and numbers below 1 skipped, the first
// item that is not a decimal number ends the list, at most kMaxChannels kept.
void ParseChannelRights(AMyUserRights& rights, std::string_view text);
// SearchRight2 into the agent scope: '' not set, "all" all, otherwise the
// "|"-separated names, empty ones skipped, at most kMaxAgents kept.
void ParseAgentRights(AMyUserRights& rights, std::string_view text);

// Whether the user may see channel `channel` (1-based) or the calls of an
// agent. Null rights allow nothing. An agent scope that is not set allows
// every agent only while `agent_rights_mode` is 1 and the user has a
// channel scope.
bool IsChannelAllowed(const AMyUserRights* rights, int channel);
bool IsAgentAllowed(const AMyUserRights* rights, std::string_view agent_name,
                    int agent_rights_mode);

}  // namespace kelvane::core
