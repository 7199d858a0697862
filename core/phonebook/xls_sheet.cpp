#include "core/phonebook/xls_sheet.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <freexl.h>

#include "core/phonebook/cell_text.h"
#include "core/phonebook/child_process_read.h"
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

SheetRead ReadWithFreeXl(const std::filesystem::path& file) {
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

// What the reading child hands back: 'E' and the reason, or 'R' and each
// row as its number and its cells, every number eight bytes little-endian.
void PutNumber(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i)
    out += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::string EncodeRead(const SheetRead& read) {
  if (!read.ok()) return "E" + read.error;
  std::string out = "R";
  for (const SheetRow& row : read.rows) {
    PutNumber(out, row.number);
    for (const std::string& cell : row.cells) {
      PutNumber(out, cell.size());
      out += cell;
    }
  }
  return out;
}

class Decoder {
 public:
  explicit Decoder(std::string_view bytes) : bytes_(bytes) {}
  bool Done() const { return bytes_.empty(); }
  std::optional<std::uint64_t> Number() {
    if (bytes_.size() < 8) return std::nullopt;
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
      value |= std::uint64_t{static_cast<unsigned char>(bytes_[i])} << (8 * i);
    bytes_.remove_prefix(8);
    return value;
  }
  std::optional<std::string> Text() {
    const auto size = Number();
    if (!size || *size > bytes_.size()) return std::nullopt;
    std::string text(bytes_.substr(0, *size));
    bytes_.remove_prefix(*size);
    return text;
  }

 private:
  std::string_view bytes_;
};

std::optional<SheetRead> DecodeRead(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  if (bytes.front() == 'E') return SheetRead::Refused(std::string(bytes.substr(1)));
  if (bytes.front() != 'R') return std::nullopt;
  Decoder in(bytes.substr(1));
  SheetRead read;
  while (!in.Done()) {
    SheetRow row;
    const auto number = in.Number();
    if (!number) return std::nullopt;
    row.number = *number;
    for (std::string& cell : row.cells) {
      auto text = in.Text();
      if (!text) return std::nullopt;
      cell = std::move(*text);
    }
    read.rows.push_back(std::move(row));
  }
  return read;
}

// Long enough for the largest workbook a phone book imports, under the
// sanitizers too.
constexpr std::chrono::seconds kReadLimit{120};

}  // namespace

SheetRead ReadXlsSheet(const std::filesystem::path& file) {
  // FreeXL reads past its buffers on a container whose header or directory
  // lies: such a file never reaches it.
  if (!IsSoundCompoundFile(file))
    return SheetRead::Refused("The file is not an Excel workbook (.xls).");
  // Nor does it check every record of the workbook stream: it reads in a
  // child process, so that a fault stays there and only rows come back.
  const auto bytes =
      RunInChildProcess([&file] { return EncodeRead(ReadWithFreeXl(file)); }, kReadLimit);
  if (!bytes) return SheetRead::Refused("The workbook is damaged.");
  auto read = DecodeRead(*bytes);
  if (!read) return SheetRead::Refused("The workbook is damaged.");
  return std::move(*read);
}

}  // namespace kelvane::core
