/*
 * Translates account rights between the text columns of a user row and the forms the program works
 * with. The editor's ticks become columns in EncodeRights and come back through ReadRights;
 * DecodeUserRights turns the same columns into scopes and flags, which IsChannelAllowed and
 * IsAgentAllowed then consult. UserListRow condenses them into display words. The spellings
 * \"yes\", \"all\", \"1\" and \"2\" are shared by all these paths, so a change to one has to be
 * made in the others.
 */
#include "core/accounts/user_rights.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "core/config/time_texts.h"

namespace kelvane::core {
namespace {

constexpr std::string_view kYes = "yes";
constexpr std::string_view kAll = "all";

// Calls `each` with every "|"-separated item of `text`, blanks around it
// removed, empty items skipped, until it returns false.
template <class F>
void ForEachItem(std::string_view text, F&& each) {
  // With \" 3 || 5\" the callback sees \"3\" and \"5\". The last item has no bar after it, which
  // ends the loop.
  while (!text.empty()) {
    const std::size_t bar = text.find('|');
    const std::string_view item = TrimText(text.substr(0, bar));
    if (!item.empty() && !each(item)) return;
    if (bar == std::string_view::npos) return;
    text.remove_prefix(bar + 1);
  }
}

// A whole decimal number with an optional sign; null for anything else.
std::optional<int> DecimalNumber(std::string_view text) {
  // from_chars accepts a minus sign but no plus, so a leading plus is dropped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing the end position refuses trailing characters, as in \"12a\"; a number too large for
  // int arrives as an error code.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void Join(std::string& joined, std::string_view item) {
  if (!joined.empty()) joined += '|';
  joined += item;
}

// An index past the end counts as unticked, so an empty list needs no check by the caller.
bool Ticked(const std::vector<bool>& ticks, std::size_t item) {
  return item < ticks.size() && ticks[item];
}

}  // namespace

RightsColumns EncodeRights(const RightsTicks& ticks, int agent_rights_mode) {
  RightsColumns c;
  if (ticks.Admin) {
    c.Admin = 1;
    c.ViewRight = kYes;
    c.SearchRight = kAll;
    c.SearchRight2 = kAll;
    c.PlayRight = kYes;
    c.DelRight = kYes;
    c.ReserveStr = kAll;
    return c;
  }
  if (ticks.ViewChannels) c.ViewRight = kYes;
  // Without the search right the play, delete and direction ticks are dropped too; ViewRight is
  // all that can be set by then.
  if (!ticks.Search) return c;
  if (Ticked(ticks.Channels, 0)) {
    c.SearchRight = kAll;
  } else {
    // Item 0 is the \"all\" entry, so numbering starts at 1: ticks at 2 and 5 give \"2|5\".
    for (std::size_t n = 1; n < ticks.Channels.size(); ++n)
      if (ticks.Channels[n]) Join(c.SearchRight, std::to_string(n));
  }
  if (agent_rights_mode == 1) {
    if (Ticked(ticks.Agents, 0)) {
      c.SearchRight2 = kAll;
    } else {
      // Bounded by both lists, because a tick without an item text has no name to store.
      for (std::size_t n = 1; n < ticks.Agents.size() && n < ticks.AgentItems.size(); ++n)
        if (ticks.Agents[n]) Join(c.SearchRight2, ticks.AgentItems[n]);
    }
  }
  if (ticks.PlayFile && ticks.DownloadFile)
    c.PlayRight = kYes;
  else if (ticks.PlayFile)
    c.PlayRight = "1";
  else if (ticks.DownloadFile)
    c.PlayRight = "2";
  if (ticks.DelFile) c.DelRight = kYes;
  // One character per direction, in array order: inbound and missed alone give \"1010\".
  for (const bool direction : ticks.Directions)
    c.ReserveStr += direction ? '1' : '0';
  if (c.ReserveStr == "1111") c.ReserveStr.clear();
  return c;
}

void ApplyRights(const RightsColumns& columns, UserRow& row) {
  row.Admin = columns.Admin;
  row.ViewRight = columns.ViewRight;
  row.SearchRight = columns.SearchRight;
  row.PlayRight = columns.PlayRight;
  row.DelRight = columns.DelRight;
  row.SearchRight2 = columns.SearchRight2;
  row.ReserveStr = columns.ReserveStr;
}

bool ReadRights(const UserRow& row, int agent_rights_mode, RightsTicks& ticks) {
  ticks.Admin = row.Admin == 1;
  ticks.ViewChannels = TrimText(row.ViewRight) == kYes;

  std::fill(ticks.Channels.begin(), ticks.Channels.end(), false);
  const std::string_view channels = TrimText(row.SearchRight);
  const std::string_view agents = TrimText(row.SearchRight2);
  if (channels.empty()) {
    if (agents.empty()) ticks.Search = false;
  } else {
    ticks.Search = true;
    if (channels == kAll) {
      if (!ticks.Channels.empty()) ticks.Channels[0] = true;
    } else {
      bool readable = true;
      // The walk stops at the first unreadable item. By then the old ticks are gone and earlier
      // items may be set, so after a false result the caller should not use the ticks.
      ForEachItem(channels, [&](std::string_view item) {
        const std::optional<int> n = DecimalNumber(item);
        if (!n) return readable = false;
        // With 33 items, channel 40 is passed over; saving these ticks afterwards writes the
        // column without it.
        if (*n >= 1 && static_cast<std::size_t>(*n) < ticks.Channels.size())
          ticks.Channels[*n] = true;
        return true;
      });
      if (!readable) return false;
    }
  }

  if (agent_rights_mode == 1) {
    std::fill(ticks.Agents.begin(), ticks.Agents.end(), false);
    if (!agents.empty()) {
      ticks.Search = true;
      if (agents == kAll) {
        if (!ticks.Agents.empty()) ticks.Agents[0] = true;
      } else {
        // Unlike a bad channel number, a name that matches no item is no failure and is just
        // skipped. Of two items with the same text, the first is ticked.
        ForEachItem(agents, [&](std::string_view name) {
          for (std::size_t n = 1; n < ticks.Agents.size() && n < ticks.AgentItems.size(); ++n) {
            if (ticks.AgentItems[n] == name) {
              ticks.Agents[n] = true;
              break;
            }
          }
          return true;
        });
      }
    }
  }

  const std::string_view play = TrimText(row.PlayRight);
  // Play and download share one column: \"yes\" grants both, \"1\" playing alone and \"2\"
  // downloading alone.
  ticks.PlayFile = play == kYes || play == "1";
  ticks.DownloadFile = play == kYes || play == "2";
  ticks.DelFile = TrimText(row.DelRight) == kYes;

  ticks.Directions = {true, true, true, true};
  const std::string_view directions = TrimText(row.ReserveStr);
  if (directions.size() == ticks.Directions.size()) {
    for (std::size_t i = 0; i < directions.size(); ++i)
      if (directions[i] == '0') ticks.Directions[i] = false;
  }
  return true;
}

UserListCells UserListRow(const UserRow& row, const RightWords& words) {
  const auto yes_no = [&](bool yes) { return yes ? words.Yes : words.No; };
  UserListCells cells;
  cells.Admin = row.Admin == 1 ? words.Yes : std::string();
  cells.View = yes_no(TrimText(row.ViewRight) == kYes);
  const std::string_view channels = TrimText(row.SearchRight);
  const std::string_view agents = TrimText(row.SearchRight2);
  // Both scopes feed one cell: \"all\" channels with agents \"A|B\" show Part, and so does a
  // channel list with \"all\" agents. No appears when both columns are blank.
  if (channels == kAll)
    cells.Search = agents.empty() || agents == kAll ? words.All : words.Part;
  else if (channels.empty())
    cells.Search = agents.empty() ? words.No : agents == kAll ? words.All : words.Part;
  else
    cells.Search = words.Part;
  const std::string_view play = TrimText(row.PlayRight);
  cells.Play = yes_no(play == kYes || play == "1");
  cells.Download = yes_no(play == kYes || play == "2");
  cells.Delete = yes_no(TrimText(row.DelRight) == kYes);
  cells.Comment = row.Comment;
  cells.ID = std::to_string(row.ID);
  return cells;
}

AMyUserRights DecodeUserRights(const UserRow& row, std::string_view user_name,
                               int agent_rights_mode) {
  AMyUserRights r;
  r.UserName = user_name;
  // An administrator's other columns are not read, so whatever they hold cannot narrow these
  // rights.
  if (row.Admin == 1) {
    r.ViewRight = r.PlayRight = r.DownloadRight = r.DelRight = 1;
    r.AllDirections = 1;
    r.ChannelScope = 1;
    r.AgentScope = agent_rights_mode == 1 ? 1 : 0;
    return r;
  }
  r.ViewRight = TrimText(row.ViewRight) == kYes ? 1 : 0;
  ParseChannelRights(r, row.SearchRight);
  if (agent_rights_mode == 1) ParseAgentRights(r, row.SearchRight2);
  const std::string_view play = TrimText(row.PlayRight);
  r.PlayRight = play == kYes || play == "1" ? 1 : 0;
  r.DownloadRight = play == kYes || play == "2" ? 1 : 0;
  r.DelRight = TrimText(row.DelRight) == kYes ? 1 : 0;
  const std::string_view directions = TrimText(row.ReserveStr);
  // The length test also keeps the four index accesses below in range. \"1010\" switches
  // AllDirections off and sets Inbound and Missed.
  if (directions.size() != 4 || directions == "1111" || directions == "0000") {
    r.AllDirections = 1;
  } else {
    r.AllDirections = 0;
    r.Inbound = directions[0] != '0' ? 1 : 0;
    r.Outbound = directions[1] != '0' ? 1 : 0;
    r.Missed = directions[2] != '0' ? 1 : 0;
    r.Unknown = directions[3] != '0' ? 1 : 0;
  }
  return r;
}

void ParseChannelRights(AMyUserRights& rights, std::string_view text) {
  // Scope and list are reset first, so a reused object carries nothing over from an earlier text.
  rights.ChannelScope = 0;
  rights.Channels.clear();
  text = TrimText(text);
  if (text.empty()) return;
  if (text == kAll) {
    rights.ChannelScope = 1;
    return;
  }
  // The scope is 2 even if no number survives: \"x|7\" ends at its first item and leaves an empty
  // list, which allows no channel.
  rights.ChannelScope = 2;
  ForEachItem(text, [&](std::string_view item) {
    const std::optional<int> n = DecimalNumber(item);
    if (!n) return false;
    if (*n >= 1) rights.Channels.push_back(*n);
    // Returning false stops the walk once the list is full. Duplicates are kept and count towards
    // the limit.
    return rights.Channels.size() < AMyUserRights::kMaxChannels;
  });
}

void ParseAgentRights(AMyUserRights& rights, std::string_view text) {
  rights.AgentScope = 0;
  rights.Agents.clear();
  text = TrimText(text);
  if (text.empty()) return;
  if (text == kAll) {
    rights.AgentScope = 1;
    return;
  }
  rights.AgentScope = 2;
  // Names are taken as they stand, so digits are a name like any other, and matching against them
  // later is exact.
  ForEachItem(text, [&](std::string_view name) {
    rights.Agents.emplace_back(name);
    return rights.Agents.size() < AMyUserRights::kMaxAgents;
  });
}

bool IsChannelAllowed(const AMyUserRights* rights, int channel) {
  if (!rights) return false;
  switch (rights->ChannelScope) {
    case 1:
      return true;
    case 2:
      return std::find(rights->Channels.begin(), rights->Channels.end(), channel) !=
             rights->Channels.end();
    default:
      return false;
  }
}

bool IsAgentAllowed(const AMyUserRights* rights, std::string_view agent_name,
                    int agent_rights_mode) {
  if (!rights) return false;
  switch (rights->AgentScope) {
    // Rights decoded while the mode is not 1 hold scope 0, an administrator's included, so with
    // that mode passed here the answer is false for them all.
    case 0:
      return agent_rights_mode == 1 && rights->ChannelScope != 0;
    case 1:
      return true;
    default:
      return std::find(rights->Agents.begin(), rights->Agents.end(), agent_name) !=
             rights->Agents.end();
  }
}

}  // namespace kelvane::core
