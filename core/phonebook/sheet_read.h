#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace kelvane::core {

// The first columns of one worksheet row, as the cells' texts.
inline constexpr std::size_t kSheetColumns = 4;

struct SheetRow {
  std::size_t number = 0;  // 1 for the sheet's first row
  std::array<std::string, kSheetColumns> cells;
};

// What a spreadsheet reader gives: the rows that hold something, in
// ascending order of number (a number left out is an empty row), or the
// reason the file was refused.
struct SheetRead {
  std::vector<SheetRow> rows;
  std::string error;  // empty when the file was read

  bool ok() const { return error.empty(); }
  static SheetRead Refused(std::string reason) {
    SheetRead read;
    read.error = std::move(reason);
    return read;
  }
};

}  // namespace kelvane::core
