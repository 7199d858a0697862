#pragma once

#include <filesystem>

#include "core/phonebook/sheet_read.h"

namespace kelvane::core {

// The first worksheet of an Excel 97-2003 workbook (.xls, read by FreeXL):
// texts as they stand, numbers as NumberCellText gives them, dates and times
// as FreeXL writes them. A file whose container fails IsSoundCompoundFile,
// or that FreeXL cannot read, is refused, with no rows. FreeXL runs in a
// child process: a workbook that makes it fail there is refused as damaged.
SheetRead ReadXlsSheet(const std::filesystem::path& file);

}  // namespace kelvane::core
