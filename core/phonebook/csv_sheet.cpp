/*
 * Reads comma-separated text into numbered sheet rows. ReadCsvSheet loads the whole file and
 * converts it to UTF-8, then ParseCsvSheet scans it once, closing fields and rows as it meets
 * separators.
 */
#include "core/phonebook/csv_sheet.h"

#include <fstream>
#include <iterator>
#include <string>

#include "platform/text_encoding.h"

namespace kelvane::core {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

SheetRead ParseCsvSheet(std::string_view text) {
  SheetRead read;
  SheetRow row;
  row.number = 1;
  std::size_t column = 0;
  std::string field;
  bool row_has_text = false;
  const auto end_field = [&] {
    if (!field.empty()) row_has_text = true;
    // Columns past the limit are dropped, though their text still makes the row count as filled.
    if (column < kSheetColumns) row.cells[column] = std::move(field);
    field.clear();
    ++column;
  };
  const auto end_row = [&] {
    end_field();
    const std::size_t next = row.number + 1;
    // An empty row is left out but its number is used up; ContactsFromRows sees the gap and ends
    // its list there.
    if (row_has_text) read.rows.push_back(std::move(row));
    row = SheetRow{};
    row.number = next;
    column = 0;
    row_has_text = false;
  };
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    if (text[i] == '"' && field.empty()) {
      // A quoted field: up to the quote that is not doubled.
      ++i;
      // Commas and line breaks in here belong to the field, and "a""b" gives a"b. A quote never
      // closed takes in the rest of the text.
      while (i < n) {
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      // Text between the closing quote and the separator is kept as it stands.
      continue;
    }
    const char c = text[i];
    if (c == ',') {
      end_field();
      ++i;
    } else if (c == '\r' && i + 1 < n && text[i + 1] == '\n') {
      // The pair must count as one break, or the second character would add an empty row.
      end_row();
      i += 2;
    } else if (c == '\n' || c == '\r') {
      end_row();
      ++i;
    } else {
      field += c;
      ++i;
    }
  }
  // A last line without a line break.
  if (column > 0 || !field.empty()) end_row();
  return read;
}

SheetRead ReadCsvSheet(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return SheetRead::Refused("The file cannot be opened.");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return SheetRead::Refused("The file cannot be read.");
  std::string_view body = bytes;
  // Left in place, the mark would become part of the first cell.
  if (body.substr(0, kUtf8Bom.size()) == kUtf8Bom) body.remove_prefix(kUtf8Bom.size());
  return ParseCsvSheet(platform::text_to_utf8(body));
}

}  // namespace kelvane::core
