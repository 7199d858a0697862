#include "core/phonebook/xls_sheet.h"

#include <string>

#include <freexl.h>

#include "core/phonebook/cell_text.h"
#include "core/phonebook/compound_file_check.h"

namespace kelvane::core {
namespace {

// FreeXL asks to be closed even after a failed open.
class XlsHandle {
 public:
  XlsHandle() = default;
  ~XlsHandle() {
    if (handle_ != nullptr) freexl_close(handle_);
  }
  XlsHandle(const XlsHandle&) = delete;
  XlsHandle& operator=(const XlsHandle&) = delete;
  const void** out() { return &handle_; }
  const void* get() const { return handle_; }

 private:
  const void* handle_ = nullptr;
};

std::string CellText(const FreeXL_CellValue& value) {
  switch (value.type) {
    case FREEXL_CELL_INT:
      return std::to_string(value.value.int_value);
    case FREEXL_CELL_DOUBLE:
      return NumberCellText(value.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      return value.value.text_value != nullptr ? std::string(value.value.text_value)
                                               : std::string();
    default:
      return {};
  }
}

}  // namespace

SheetRead ReadXlsSheet(const std::filesystem::path& file) {
  // FreeXL reads past its buffers on a container whose header or directory
  // lies: such a file never reaches it.
  if (!IsSoundCompoundFile(file))
    return SheetRead::Refused("The file is not an Excel workbook (.xls).");
  XlsHandle xls;
  if (freexl_open(file.c_str(), xls.out()) != FREEXL_OK)
    return SheetRead::Refused("The file is not an Excel workbook (.xls).");
  unsigned int sheets = 0;
  if (freexl_get_info(xls.get(), FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0 ||
      freexl_select_active_worksheet(xls.get(), 0) != FREEXL_OK)
    return SheetRead::Refused("The workbook has no worksheet.");
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (freexl_worksheet_dimensions(xls.get(), &rows, &columns) != FREEXL_OK)
    return SheetRead::Refused("The workbook is damaged.");
  SheetRead read;
  for (unsigned int r = 0; r < rows; ++r) {
    SheetRow row;
    row.number = r + 1;
    bool any = false;
    for (unsigned short c = 0; c < columns && c < kSheetColumns; ++c) {
      FreeXL_CellValue value{};
      if (freexl_get_cell_value(xls.get(), r, c, &value) != FREEXL_OK)
        return SheetRead::Refused("The workbook is damaged.");
      row.cells[c] = CellText(value);
      if (!row.cells[c].empty()) any = true;
    }
    if (any) read.rows.push_back(std::move(row));
  }
  return read;
}

}  // namespace kelvane::core
