#pragma once

#include <filesystem>
#include <string_view>

#include "core/phonebook/sheet_read.h"

namespace kelvane::core {

// Comma-separated text (RFC 4180: quoted fields may hold commas, line
// breaks and doubled quotes; lines end in CRLF or LF) as worksheet rows.
// Every line is a row, blank ones too.
SheetRead ParseCsvSheet(std::string_view utf8);

// A CSV file: UTF-8 with or without a byte-order mark; a file that is not
// valid UTF-8 is read as GB18030.
SheetRead ReadCsvSheet(const std::filesystem::path& file);

}  // namespace kelvane::core
