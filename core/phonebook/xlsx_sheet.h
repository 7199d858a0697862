#pragma once

#include <cstdint>
#include <filesystem>

#include "core/phonebook/sheet_read.h"

namespace kelvane::core {

// What the parts of a workbook that the reader unpacks may add up to; a
// file that claims or unpacks more is refused (a zip bomb).
inline constexpr std::uint64_t kXlsxUnpackedCap = 100ull * 1024 * 1024;

// The first worksheet of an Office Open XML workbook (.xlsx): shared and
// inline strings as they stand, numbers as NumberCellText gives them,
// booleans as TRUE or FALSE. A file that is no zip archive, lacks the
// workbook's parts, holds malformed XML or unpacks beyond `unpacked_cap` is
// refused, with no rows.
SheetRead ReadXlsxSheet(const std::filesystem::path& file,
                        std::uint64_t unpacked_cap = kXlsxUnpackedCap);

}  // namespace kelvane::core
