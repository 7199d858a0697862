/*
 * Turns a zipped XML workbook into rows of cell texts. One PartReader unpacks each needed part
 * into a string, and pugixml parses that string where it lies. The order is fixed by the format:
 * the workbook names a relationship, the relationship names the sheet's part, and the shared
 * strings must be loaded before the cells that index them. The first failure ends the read with a
 * refusal, so rows gathered until then are dropped.
 */
#include "core/phonebook/xlsx_sheet.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>
#include <zip.h>

#include "core/phonebook/cell_text.h"

namespace kelvane::core {
namespace {

// Excel's own limits; a reference beyond them is malformed.
constexpr std::size_t kMaxRows = 1048576;

struct ZipCloser {
  // Frees the archive without writing anything back, which suits one opened read-only.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ZipCloser>;

// The part's name without a namespace prefix ("x:row" -> "row").
std::string_view LocalName(const pugi::xml_node& node) {
  // The view points into the document's own memory and must not outlive it.
  std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view LocalName(const pugi::xml_attribute& attribute) {
  std::string_view name = attribute.name();
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Gives a null node when nothing matches. A null node has no children, attributes or text, so
// calls can be nested and only the final result tested.
pugi::xml_node Child(const pugi::xml_node& parent, std::string_view name) {
  for (pugi::xml_node child : parent.children())
    if (LocalName(child) == name) return child;
  return {};
}

// The text of a string item: its own <t> and its runs' <t>, not the
// phonetic hints (<rPh>).
std::string ItemText(const pugi::xml_node& item) {
  std::string text;
  // Runs are joined in document order with nothing between them: runs "Ann" and " Lee" give "Ann
  // Lee".
  for (pugi::xml_node child : item.children()) {
    const std::string_view name = LocalName(child);
    if (name == "t") {
      text += child.text().get();
    } else if (name == "r") {
      if (pugi::xml_node t = Child(child, "t")) text += t.text().get();
    }
  }
  return text;
}

// Reads the workbook's parts, keeping count of all that was unpacked.
class PartReader {
 public:
  // Borrows the archive, which must outlive the reader.
  PartReader(zip_t* archive, std::uint64_t cap) : archive_(archive), cap_(cap) {}

  // The part's bytes; null when it is missing. Sets `error` when the part
  // cannot be read or passes the cap.
  std::optional<std::string> Read(const std::string& name) {
    zip_stat_t st;
    zip_stat_init(&st);
    // A missing part leaves `error` empty; that is how callers tell an absent part from one that
    // failed.
    if (zip_stat(archive_, name.c_str(), 0, &st) != 0) return std::nullopt;
    // Compares with what is left instead of adding, since a huge claimed size could wrap the sum.
    // With a cap of 100 and 40 unpacked, a claim of 61 is refused. The subtraction needs unpacked_
    // <= cap_, which no longer holds after a kTooLarge from the loop below, so callers must stop
    // at the first error.
    if ((st.valid & ZIP_STAT_SIZE) != 0 && st.size > cap_ - unpacked_) {
      error = kTooLarge;
      return std::nullopt;
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(archive_, st.index, 0));
    if (!entry) {
      error = kDamaged;
      return std::nullopt;
    }
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
      const zip_int64_t got = zip_fread(entry.get(), buffer, sizeof buffer);
      if (got < 0) {
        error = kDamaged;
        return std::nullopt;
      }
      if (got == 0) break;
      // The sizes in the archive may lie: count what really comes out.
      unpacked_ += static_cast<std::uint64_t>(got);
      // Checked before the append, so `bytes` never grows past the cap.
      if (unpacked_ > cap_) {
        error = kTooLarge;
        return std::nullopt;
      }
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }

  static constexpr std::string_view kTooLarge =
      "The workbook unpacks to more than the allowed size.";
  static constexpr std::string_view kDamaged = "The workbook is damaged.";
  // Never cleared by Read: once set, it stands for the whole workbook.
  std::string error;

 private:
  zip_t* archive_;
  std::uint64_t cap_;
  // Summed over all parts read, not per part.
  std::uint64_t unpacked_ = 0;
};

// Parses `bytes` in place; false when the XML is malformed.
bool ParseXml(pugi::xml_document& doc, std::string& bytes) {
  // The parsed nodes point into `bytes`, so the string must stay alive and unchanged as long as
  // `doc` is used. Callers declare it first, so that it is destroyed last.
  return doc.load_buffer_inplace(bytes.data(), bytes.size(), pugi::parse_default,
                                 pugi::encoding_utf8);
}

// "xl/" + a relationship's target, or the absolute target without its '/'.
std::string PartName(std::string_view target) {
  if (!target.empty() && target.front() == '/') return std::string(target.substr(1));
  std::string name = "xl/";
  // Parts are named from the archive's root, so a leading "../" drops the "xl/":
  // "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", "../data/s.xml" gives "data/s.xml".
  while (target.substr(0, 3) == "../") {
    target.remove_prefix(3);
    name.clear();
  }
  return name + std::string(target);
}

// Column (0 for A) and row (1 for the first) of a reference such as "B12";
// null when it is malformed.
struct CellRef {
  std::size_t column = 0;
  // Stays 0 when the reference has letters but no digits.
  std::size_t row = 0;
};
std::optional<CellRef> ParseRef(std::string_view ref) {
  CellRef cell;
  std::size_t i = 0;
  std::size_t letters = 0;
  // Base 26 with digits 1 to 26, made zero-based below: "B" is 2, then 1; "AA" is 1 * 26 + 1 = 27,
  // then 26.
  for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i, ++letters)
    cell.column = cell.column * 26 + static_cast<std::size_t>(ref[i] - 'A' + 1);
  if (letters == 0 || letters > 3) return std::nullopt;
  cell.column -= 1;
  for (; i < ref.size(); ++i) {
    if (ref[i] < '0' || ref[i] > '9') return std::nullopt;
    cell.row = cell.row * 10 + static_cast<std::size_t>(ref[i] - '0');
    // Tested after each digit, so a long run of digits is refused before the number can overflow.
    if (cell.row > kMaxRows) return std::nullopt;
  }
  return cell;
}

}  // namespace

SheetRead ReadXlsxSheet(const std::filesystem::path& file, std::uint64_t unpacked_cap) {
  int open_error = 0;
  const Archive archive(zip_open(file.c_str(), ZIP_RDONLY, &open_error));
  if (!archive) return SheetRead::Refused("The file is not an Excel workbook (.xlsx).");
  PartReader parts(archive.get(), unpacked_cap);
  // A read error recorded by the reader takes precedence over the caller's reason, which covers a
  // part that is simply missing.
  const auto failed = [&parts](std::string_view otherwise) {
    return SheetRead::Refused(parts.error.empty() ? std::string(otherwise) : parts.error);
  };
  constexpr std::string_view kMalformed = "The workbook holds malformed XML.";
  constexpr std::string_view kNoSheet = "The workbook has no worksheet.";

  // The first sheet of the workbook, through its relationship.
  auto workbook_xml = parts.Read("xl/workbook.xml");
  if (!workbook_xml) return failed(kNoSheet);
  pugi::xml_document workbook;
  if (!ParseXml(workbook, *workbook_xml)) return SheetRead::Refused(std::string(kMalformed));
  // If either element is missing, `sheet` is null, the loop below finds no attributes and the
  // empty relation is refused.
  const pugi::xml_node sheet = Child(Child(workbook.document_element(), "sheets"), "sheet");
  std::string relation;
  for (pugi::xml_attribute a : sheet.attributes())
    if (LocalName(a) == "id" && std::string_view(a.name()) != "sheetId") relation = a.value();
  if (relation.empty()) return SheetRead::Refused(std::string(kNoSheet));
  auto rels_xml = parts.Read("xl/_rels/workbook.xml.rels");
  if (!rels_xml) return failed(kNoSheet);
  pugi::xml_document rels;
  if (!ParseXml(rels, *rels_xml)) return SheetRead::Refused(std::string(kMalformed));
  std::string sheet_part;
  for (pugi::xml_node r : rels.document_element().children())
    if (relation == r.attribute("Id").value()) sheet_part = PartName(r.attribute("Target").value());
  if (sheet_part.empty()) return SheetRead::Refused(std::string(kNoSheet));

  // Shared strings, when the workbook has any.
  std::vector<std::string> shared;
  // Without this part `shared` stays empty, and a cell that refers to a shared string is then
  // refused. The texts are copied out, so the XML can be freed at the end of this block.
  if (auto strings_xml = parts.Read("xl/sharedStrings.xml")) {
    pugi::xml_document strings;
    if (!ParseXml(strings, *strings_xml)) return SheetRead::Refused(std::string(kMalformed));
    // Empty items are kept too, because cells refer to strings by position.
    for (pugi::xml_node si : strings.document_element().children())
      if (LocalName(si) == "si") shared.push_back(ItemText(si));
  } else if (!parts.error.empty()) {
    return failed(kMalformed);
  }

  auto sheet_xml = parts.Read(sheet_part);
  if (!sheet_xml) return failed(kNoSheet);
  pugi::xml_document doc;
  if (!ParseXml(doc, *sheet_xml)) return SheetRead::Refused(std::string(kMalformed));

  SheetRead read;
  std::size_t last_row = 0;
  // A sheet without sheetData gives a successful read with no rows.
  for (pugi::xml_node row : Child(doc.document_element(), "sheetData").children()) {
    if (LocalName(row) != "row") continue;
    SheetRow out;
    // A row without a number follows the one before it: after row 4 it is 5.
    out.number = row.attribute("r").as_ullong(last_row + 1);
    // Rows come in ascending order; anything else is not a sheet Excel wrote.
    if (out.number <= last_row || out.number > kMaxRows)
      return SheetRead::Refused(std::string(kMalformed));
    last_row = out.number;
    std::size_t next_column = 0;
    bool any = false;
    for (pugi::xml_node c : row.children()) {
      if (LocalName(c) != "c") continue;
      std::size_t column = next_column;
      if (const pugi::xml_attribute ref = c.attribute("r")) {
        const auto cell = ParseRef(ref.value());
        // A given row must match the enclosing one: "B12" inside row 11 is refused, while a bare
        // "B" passes.
        if (!cell || (cell->row != 0 && cell->row != out.number))
          return SheetRead::Refused(std::string(kMalformed));
        column = cell->column;
      }
      // A cell without a reference sits right after the previous one: after "C7" (column 2) it
      // goes to column 3. This is set before the skip below, so that unused columns count as well.
      next_column = column + 1;
      if (column >= kSheetColumns) continue;
      const std::string_view type = c.attribute("t").value();
      const char* value = Child(c, "v").text().get();
      std::string text;
      if (type == "s") {
        // A missing value defaults to shared.size(), one past the last index, so the check below
        // refuses it.
        const std::size_t index = Child(c, "v").text().as_ullong(shared.size());
        if (index >= shared.size()) return SheetRead::Refused(std::string(kMalformed));
        text = shared[index];
      } else if (type == "inlineStr") {
        text = ItemText(Child(c, "is"));
      } else if (type == "b") {
        text = std::string_view(value) == "1" ? "TRUE" : "FALSE";
      } else if (type == "str" || type == "e") {
        text = value;
      } else {
        // Taken also when the cell has no type attribute, the usual form of a number.
        text = StoredNumberCellText(value);
      }
      if (!text.empty()) any = true;
      out.cells[column] = std::move(text);
    }
    // A row whose kept columns are all empty is left out, but last_row has already counted it, so
    // later numbers stay right.
    if (any) read.rows.push_back(std::move(out));
  }
  return read;
}

}  // namespace kelvane::core
