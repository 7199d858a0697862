/*
 * Picks a reader by the file name's extension alone and hands back its result unchanged, without
 * looking at the file's contents.
 */
#include "core/phonebook/sheet_file.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/phonebook/csv_sheet.h"
#include "core/phonebook/xls_sheet.h"
#include "core/phonebook/xlsx_sheet.h"

namespace kelvane::core {

SheetRead ReadFirstSheet(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  // std::tolower is undefined for negative values, so each byte goes in as unsigned char; ".XLSX"
  // becomes ".xlsx".
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".xls") return ReadXlsSheet(file);
  if (extension == ".xlsx") return ReadXlsxSheet(file);
  if (extension == ".csv") return ReadCsvSheet(file);
  return SheetRead::Refused("The file is not a .xls, .xlsx or .csv file.");
}

}  // namespace kelvane::core
