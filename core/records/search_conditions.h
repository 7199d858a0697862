#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/records/search_period.h"

namespace kelvane::core::records {

// What the line filter's list holds and which column of a record it is
// compared with.
enum class LineFilterMode {
  kChannel = 1,   // channel numbers, against Chan as text
  kLineName = 2,  // line names, against LineID
  kAgentName = 3  // agent names, against AgentName
};

struct LineFilterItem {
  std::string text;
  bool checked = true;
};

// The line filter of the search panel. It is applied on the client while the
// rows are read.
struct LineFilter {
  bool enabled = false;  // the panel's box is ticked
  LineFilterMode mode = LineFilterMode::kChannel;
  std::vector<LineFilterItem> items;

  // Ticked with a non-empty list and at least one item checked: a ticked
  // filter with no item checked applies none.
  bool Active() const;
};

// Every condition of the search panel. An unset optional is an unticked box;
// a text condition matches records whose column contains the trimmed text.
struct SearchConditions {
  SearchPeriod period;                 // always applied
  std::optional<std::string> caller;   // CallerID
  std::optional<std::string> dialled;  // DTMF
  std::optional<std::string> agent;    // AgentName
  std::optional<std::string> session;  // SeqID
  std::optional<std::string> note;     // CNote
  // Direction boxes: CallType 0, 1 and 2. None or all three ticked apply no
  // direction condition, so that every other CallType shows too.
  bool incoming = false;
  bool outgoing = false;
  bool missed = false;
  std::optional<int> longer_than_seconds;   // DuringTime at least
  std::optional<int> shorter_than_seconds;  // DuringTime at most
  std::optional<int> rings_at_least;
  std::optional<int> rings_at_most;
  LineFilter line_filter;
};

}  // namespace kelvane::core::records
