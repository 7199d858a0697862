#pragma once

#include <filesystem>

#include "core/phonebook/sheet_read.h"

namespace kelvane::core {

// The first worksheet of a .xls, .xlsx or .csv file, chosen by the
// extension (without case); any other file is refused.
SheetRead ReadFirstSheet(const std::filesystem::path& file);

}  // namespace kelvane::core
