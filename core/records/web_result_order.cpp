/*
 * Turns a chosen sort column and its directions into the text of an ORDER BY list. Columns 0 to 2
 * have lists of their own in a switch; the others are looked up in one table, which the
 * sortability test reads too, so that a column added there is accepted and sorted alike. A
 * caller's number only selects among fixed texts.
 */
#include "core/records/web_result_order.h"

#include <array>
#include <string_view>

namespace kelvane::core::records {
namespace {

struct SortColumn {
  int number;
  std::string_view column;
};

// The columns that sort by themselves, then by the start date and time.
constexpr std::array<SortColumn, 10> kTieBrokenColumns{{{3, "LineID"},
                                                        {4, "AgentName"},
                                                        {5, "CallerID"},
                                                        {6, "DTMF"},
                                                        {7, "DuringTime"},
                                                        {10, "Chan"},
                                                        {11, "AgentID"},
                                                        {12, "Rings"},
                                                        {13, "TestScore"},
                                                        {14, "TestGrade"}}};

const SortColumn* FindTieBroken(int column) {
  for (const auto& c : kTieBrokenColumns) {
    if (c.number == column) return &c;
  }
  return nullptr;
}

std::string_view Direction(bool ascending) {
  // The leading blank lets the word be appended straight to a column name.
  return ascending ? " asc" : " desc";
}

}  // namespace

// Column 0 is refused here though WebOrderByList accepts it: it stands for the order after a new
// search, not for a column to pick.
bool IsSortableWebColumn(int column) {
  return column == 1 || column == 2 || FindTieBroken(column) != nullptr;
}

std::optional<std::string> WebOrderByList(const WebResultOrder& order) {
  const std::string_view dir = Direction(order.Ascending);
  std::string list;
  switch (order.Column) {
    case 0:
      return std::string("ID desc");
    case 1:
      list.append("StartDate").append(dir).append(", StartTime").append(dir);
      return list;
    case 2:
      list.append("StartTime").append(dir);
      return list;
    default:
      break;
  }
  const SortColumn* c = FindTieBroken(order.Column);
  if (c == nullptr) return std::nullopt;
  // Column 7 with Ascending true and TieAscending false gives "DuringTime asc, StartDate desc,
  // StartTime desc".
  const std::string_view tie = Direction(order.TieAscending);
  list.append(c->column)
      .append(dir)
      .append(", StartDate")
      .append(tie)
      .append(", StartTime")
      .append(tie);
  return list;
}

}  // namespace kelvane::core::records
