// Files for the phone book's import: the first byte picks the reader (.csv,
// .xlsx through libzip and pugixml, .xls through the container check and
// FreeXL), the rest is the file. What a reader gives goes through the import
// rules.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/phonebook/contact_import.h"
#include "core/phonebook/csv_sheet.h"
#include "core/phonebook/xls_sheet.h"
#include "core/phonebook/xlsx_sheet.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace kelvane::core;

// Small enough that a zip bomb costs the fuzzer little time.
constexpr std::uint64_t kFuzzUnpackedCap = 4 * 1024 * 1024;

SheetRead ReadAs(std::uint8_t kind, const fs::path& file) {
  switch (kind % 3) {
    case 0:
      return ReadCsvSheet(file);
    case 1:
      return ReadXlsxSheet(file, kFuzzUnpackedCap);
    default:
      return ReadXlsSheet(file);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr const char* kNames[] = {"sheet.csv", "sheet.xlsx", "sheet.xls"};
  static const fs::path scratch = kelvane::fuzz::ScratchFolder("kelvane-phonebook-fuzz");
  const fs::path file = scratch / kNames[data[0] % 3];
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  const SheetRead read = ReadAs(data[0], file);
  fs::remove(file);
  if (!read.ok()) {
    if (!read.rows.empty()) __builtin_trap();  // a refused file gives no rows
    return 0;
  }
  // Rows come in ascending order of number, from 1 on.
  std::size_t last = 0;
  for (const SheetRow& row : read.rows) {
    if (row.number <= last) __builtin_trap();
    last = row.number;
  }
  for (const Contact& contact : ContactsFromRows(read.rows)) {
    if (contact.PersonName.empty() || contact.PhoneNum1.empty()) __builtin_trap();
  }
  return 0;
}
