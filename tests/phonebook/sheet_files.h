#pragma once

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace kelvane::core::testing {

// One worksheet row of a test file: columns A to D. An all-empty row is left
// out of the file, as spreadsheet programs do.
using SheetCells = std::array<std::string, 4>;

// Writes the rows as the first worksheet of a new file. In .xls and .xlsx a
// cell of digits alone without a leading zero is stored as a number, any
// other as a string (in .xlsx shared strings, and inline strings in column D).
void WriteXlsx(const std::filesystem::path& file, std::span<const SheetCells> rows);
void WriteXls(const std::filesystem::path& file, std::span<const SheetCells> rows);
// RFC 4180 with CRLF line ends, every field quoted; a UTF-8 byte-order mark first.
void WriteCsv(const std::filesystem::path& file, std::span<const SheetCells> rows);

// A zip archive of these named parts (the parts of a hand-made .xlsx).
struct ZipPart {
  std::string name;
  std::string data;
};
void WriteZip(const std::filesystem::path& file, std::span<const ZipPart> parts);

// The workbook parts around a worksheet's XML text (for damaged sheets).
void WriteXlsxWithSheet(const std::filesystem::path& file, std::string sheet_xml);

}  // namespace kelvane::core::testing
