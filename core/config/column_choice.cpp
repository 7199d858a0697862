/*
 * Converts between a column set and the flat list that the chooser edits. List and Defaults
 * produce items, and Apply turns the edited items back into the set's shown columns. The templates
 * serve both list sizes and rely on `Defined[i].Id` being i, since ids index the arrays directly.
 */
#include "core/config/column_choice.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace kelvane::core {
namespace {

// What the chooser shows for a column: its header, or its caption where the
// header is left empty (the image columns).
std::string ChoiceText(const AColumnInfo& column) {
  return column.Header.empty() ? column.Caption : column.Header;
}

template <std::size_t N>
std::vector<ColumnChoiceItem> List(const ColumnSet<N>& set) {
  std::vector<ColumnChoiceItem> items;
  std::array<bool, N> listed{};
  for (const AColumnInfo& shown : set.ShownColumns()) {
    // The range test comes first because the id then indexes `listed` and `Defined`. Text is taken
    // from the defined column, but the width from the shown entry, which may have been changed.
    if (shown.Id < 0 || static_cast<std::size_t>(shown.Id) >= N || listed[shown.Id]) continue;
    listed[shown.Id] = true;
    items.push_back({shown.Id, ChoiceText(set.Defined[shown.Id]), shown.Width, true});
  }
  for (const AColumnInfo& defined : set.Defined)
    if (!listed[defined.Id])
      items.push_back({defined.Id, ChoiceText(defined), defined.Width, false});
  return items;
}

template <std::size_t N>
std::vector<ColumnChoiceItem> Defaults(const ColumnSet<N>& set, const ColumnSet<N>& builtin) {
  std::vector<ColumnChoiceItem> items;
  // Built-in shown columns are the lowest ids, so with a ShownCount of 10 the ids 0 to 9 come out
  // checked.
  for (const AColumnInfo& defined : builtin.Defined)
    items.push_back({defined.Id, ChoiceText(set.Defined[defined.Id]), defined.Width,
                     defined.Id < builtin.ShownCount});
  return items;
}

template <std::size_t N>
bool Apply(ColumnSet<N>& set, std::span<const ColumnChoiceItem> items) {
  std::array<AColumnInfo, N> shown{};
  std::array<bool, N> taken{};
  std::size_t count = 0;
  for (const ColumnChoiceItem& item : items) {
    if (!item.Checked || item.Id < 0 || static_cast<std::size_t>(item.Id) >= N || taken[item.Id])
      continue;
    taken[item.Id] = true;
    shown[count] = set.Defined[item.Id];
    shown[count].Width = item.Width;
    ++count;
  }
  if (count == 0) return false;
  const auto before = set.ShownColumns();
  // A width change alone gives false, though the new widths are still stored below. `before` is a
  // view into `set.Shown`, so the comparison has to precede that assignment.
  const bool changed =
      before.size() != count ||
      !std::equal(before.begin(), before.end(), shown.begin(),
                  [](const AColumnInfo& a, const AColumnInfo& b) { return a.Id == b.Id; });
  // The entries beyond the count hold the columns that are not shown.
  std::size_t next = count;
  // Taken and untaken ids together make exactly N, so `next` cannot run past the array: 3 of 12
  // taken leaves 9 to fill.
  for (const AColumnInfo& defined : set.Defined)
    if (!taken[defined.Id]) shown[next++] = defined;
  set.Shown = shown;
  set.ShownCount = static_cast<std::int32_t>(count);
  return changed;
}

}  // namespace

std::vector<ColumnChoiceItem> ListColumnChoice(const AProgramColumnsInfo& set) {
  return List(set);
}

std::vector<ColumnChoiceItem> ListColumnChoice(const AMonColumnsInfo& set) {
  return List(set);
}

std::vector<ColumnChoiceItem> DefaultColumnChoice(const AProgramColumnsInfo& set) {
  return Defaults(set, DefaultCallColumns());
}

std::vector<ColumnChoiceItem> DefaultColumnChoice(const AMonColumnsInfo& set) {
  return Defaults(set, DefaultMonColumns());
}

bool ApplyColumnChoice(AProgramColumnsInfo& set, std::span<const ColumnChoiceItem> items) {
  return Apply(set, items);
}

bool ApplyColumnChoice(AMonColumnsInfo& set, std::span<const ColumnChoiceItem> items) {
  return Apply(set, items);
}

}  // namespace kelvane::core
