#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/config/column_sets.h"

namespace kelvane::core {

// One column as the column chooser lists it. The id names the column, so a
// choice survives a change of language.
struct ColumnChoiceItem {
  int Id = 0;
  std::string Text;
  int Width = 0;
  bool Checked = false;

  bool operator==(const ColumnChoiceItem&) const = default;
};

// The shown columns in display order, checked, then every other defined
// column in id order, unchecked.
std::vector<ColumnChoiceItem> ListColumnChoice(const AProgramColumnsInfo& set);
std::vector<ColumnChoiceItem> ListColumnChoice(const AMonColumnsInfo& set);

// The set's built-in layout (its default shown columns and widths) with the
// texts of `set`.
std::vector<ColumnChoiceItem> DefaultColumnChoice(const AProgramColumnsInfo& set);
std::vector<ColumnChoiceItem> DefaultColumnChoice(const AMonColumnsInfo& set);

// The checked items in list order become the shown columns of `set`; true
// when that changed which columns are shown or their order. Items with an
// unknown or repeated id are passed over; nothing changes when no item
// counts (the chooser refuses that choice before).
bool ApplyColumnChoice(AProgramColumnsInfo& set, std::span<const ColumnChoiceItem> items);
bool ApplyColumnChoice(AMonColumnsInfo& set, std::span<const ColumnChoiceItem> items);

}  // namespace kelvane::core
