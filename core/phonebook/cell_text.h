#pragma once

#include <string>
#include <string_view>

namespace kelvane::core {

// A numeric cell as its text: whole numbers without a fraction (13800138000,
// not 1.3800138e+10 or 13800138000.0), others in the shortest form that
// reads back the same.
std::string NumberCellText(double value);
// A number as a spreadsheet file stores it ("42", "42.0", "1.38E10"): the
// text of NumberCellText; digits alone are kept as they stand, so long
// numbers keep every digit. Text that is not a number stays as it is.
std::string StoredNumberCellText(std::string_view stored);

}  // namespace kelvane::core
