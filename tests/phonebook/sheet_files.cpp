/*
 * Turns rows of four text cells into .xlsx, .xls and CSV files. The .xlsx path writes XML,
 * collects strings in a shared table and packs the parts with libzip; the .xls path builds a BIFF8
 * stream and wraps it in a compound file; CSV is plain text. Content is built in memory before the
 * target is opened, and a failed write surfaces as std::runtime_error. StoredAsNumber decides for
 * both workbook formats which cells become numbers, so the two stay alike.
 */
#include "sheet_files.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <vector>

#include <zip.h>

namespace kelvane::core::testing {
namespace {

// Empty text gives false, which is what lets StoredAsNumber call front() after this check.
bool Digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// As a spreadsheet program keeps them: digits with a leading zero are text.
bool StoredAsNumber(std::string_view text) {
  // "100" is a number; "007", "+49" and a lone "0" are text.
  return Digits(text) && text.front() != '0';
}

bool Empty(const SheetCells& row) {
  for (const std::string& cell : row)
    if (!cell.empty()) return false;
  return true;
}

// One pass over the input, so an ampersand written here is not escaped again: a<b&c becomes
// a&lt;b&amp;c. Bytes of multi-byte UTF-8 characters match no case and pass unchanged.
std::string Escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so this one check covers both opening and
  // writing.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Little-endian appenders.
void U8(std::string& s, unsigned v) {
  // The mask lets the wider appenders pass a shifted value without cutting it first.
  s += static_cast<char>(v & 0xFF);
}
void U16(std::string& s, unsigned v) {
  U8(s, v);
  U8(s, v >> 8);
}
// Low half first: 0x12345678 is appended as 78 56 34 12.
void U32(std::string& s, std::uint32_t v) {
  U16(s, v & 0xFFFF);
  U16(s, v >> 16);
}
void F64(std::string& s, double v) {
  // The bit pattern of the IEEE double, low half first; 1.0 ends in the bytes F0 3F.
  const auto bits = std::bit_cast<std::uint64_t>(v);
  U32(s, static_cast<std::uint32_t>(bits));
  U32(s, static_cast<std::uint32_t>(bits >> 32));
}

// UTF-8 to UTF-16 code units (the test texts are within the BMP).
std::vector<std::uint16_t> Utf16(std::string_view text) {
  std::vector<std::uint16_t> out;
  // Each branch steps over one whole character, so the text must hold complete sequences of at
  // most three bytes.
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(c);
      i += 1;
    } else if ((c & 0xE0) == 0xC0) {
      // C3 BC gives (3 << 6) | 0x3C = 0xFC.
      out.push_back(static_cast<std::uint16_t>(((c & 0x1F) << 6) | (text[i + 1] & 0x3F)));
      i += 2;
    } else {
      // E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
      out.push_back(static_cast<std::uint16_t>(((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) |
                                               (text[i + 2] & 0x3F)));
      i += 3;
    }
  }
  return out;
}

// Appends a four-byte header, type then body length, and the body. Longer bodies would have to be
// split over continuation records, which are not written here, so the whole string table has to
// fit in one record.
void Record(std::string& stream, unsigned type, const std::string& body) {
  if (body.size() > 8224) throw std::runtime_error("BIFF record too long");
  U16(stream, type);
  U16(stream, static_cast<unsigned>(body.size()));
  stream += body;
}

// A BIFF8 workbook stream: globals with one sheet, then the sheet.
std::string BiffWorkbook(std::span<const SheetCells> rows) {
  // Distinct strings in order of first appearance; string_index gives each one its position. The
  // cells a, b, a leave two strings, and both a cells refer to index 0.
  std::vector<std::string> strings;
  std::map<std::string, std::uint32_t> string_index;
  for (const SheetCells& row : rows)
    for (const std::string& cell : row)
      if (!cell.empty() && !StoredAsNumber(cell) &&
          string_index.emplace(cell, strings.size()).second)
        strings.push_back(cell);

  // The globals and the sheet each open with this 16-byte body; only the kind differs, 0x0005 for
  // the globals and 0x0010 for a worksheet.
  const auto bof = [](unsigned kind) {
    std::string b;
    U16(b, 0x0600);
    U16(b, kind);
    U16(b, 0x0DBB);
    U16(b, 0x07CC);
    U32(b, 0);
    U32(b, 0x06);
    return b;
  };
  std::string globals;
  Record(globals, 0x0809, bof(0x0005));
  {
    std::string b;
    U16(b, 1200);  // UTF-16
    Record(globals, 0x0042, b);
  }
  // Cell records refer to these by position. The last one, index 15, is the only cell format, and
  // each cell below uses it.
  for (int i = 0; i < 16; ++i) {
    std::string xf;
    U16(xf, 0);                         // font
    U16(xf, 0);                         // format: General
    U16(xf, i < 15 ? 0xFFF5 : 0x0001);  // style XFs, then one cell XF
    xf.append(14, '\0');
    Record(globals, 0x00E0, xf);
  }
  // Padding, so that the stream is long enough for the regular sectors of
  // the container (4096 bytes and more).
  for (int i = 0; i < 40; ++i)
    Record(globals, 0x005C, std::string(112, ' '));
  // Position of the offset field, just past the four-byte record header. It has to be taken right
  // before the record is appended.
  const std::size_t boundsheet_at = globals.size() + 4;
  {
    std::string b;
    U32(b, 0);  // the sheet's offset, filled in below
    U16(b, 0);
    U8(b, 6);
    U8(b, 0);
    b += "Sheet1";
    Record(globals, 0x0085, b);
  }
  {
    std::string b;
    U32(b, static_cast<std::uint32_t>(strings.size()));
    U32(b, static_cast<std::uint32_t>(strings.size()));
    for (const std::string& s : strings) {
      const auto units = Utf16(s);
      // The length counts UTF-16 units, not UTF-8 bytes, and the flag after it says that each unit
      // takes two bytes.
      U16(b, static_cast<unsigned>(units.size()));
      U8(b, 1);
      for (const std::uint16_t u : units)
        U16(b, u);
    }
    Record(globals, 0x00FC, b);
  }
  Record(globals, 0x000A, "");

  std::string sheet;
  Record(sheet, 0x0809, bof(0x0010));
  {
    // The used area, with exclusive ends: three rows give rows 0 to 3 and columns 0 to 4.
    std::string b;
    U32(b, 0);
    U32(b, static_cast<std::uint32_t>(rows.size()));
    U16(b, 0);
    U16(b, 4);
    U16(b, 0);
    Record(sheet, 0x0200, b);
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (unsigned c = 0; c < 4; ++c) {
      const std::string& cell = rows[r][c];
      // Skipped cells need no filler, because each record carries its own row and column.
      if (cell.empty()) continue;
      std::string b;
      U16(b, static_cast<unsigned>(r));
      U16(b, c);
      U16(b, 15);
      if (StoredAsNumber(cell)) {
        // A double holds whole numbers exactly up to 2^53, so numbers of up to 15 digits keep all
        // their digits.
        F64(b, std::stod(cell));
        Record(sheet, 0x0203, b);
      } else {
        // The lookup finds its string because the collecting loop above used the same two
        // conditions.
        U32(b, string_index.at(cell));
        Record(sheet, 0x00FD, b);
      }
    }
  }
  Record(sheet, 0x000A, "");

  // The sheet follows the globals directly, so their final size is its offset. Overwriting four
  // bytes in place keeps that size; an offset of 0x1A2B is stored as 2B 1A 00 00.
  const auto offset = static_cast<std::uint32_t>(globals.size());
  for (int i = 0; i < 4; ++i)
    globals[boundsheet_at + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
  return globals + sheet;
}

// A compound file (version 3, 512-byte sectors) holding one stream, "Workbook".
std::string CompoundFile(std::string stream) {
  // Markers in the sector table: an unused sector, the end of a chain, and a sector that holds the
  // table itself.
  constexpr std::uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD;
  // Smaller streams belong in the mini stream, which is not written here. The padding records
  // alone take 40 * 116 = 4640 bytes, so a stream from BiffWorkbook passes.
  if (stream.size() < 4096) throw std::runtime_error("workbook stream below 4096 bytes");
  // Rounds up: 5000 bytes need 10 sectors.
  const std::size_t stream_sectors = (stream.size() + 511) / 512;
  // A 512-byte sector holds 128 four-byte entries. The table and the directory use two, which
  // leaves 126 sectors, or 64512 bytes, for the stream.
  if (stream_sectors + 2 > 128) throw std::runtime_error("workbook too large for one FAT sector");
  // Sectors are numbered after the header: 0 is the table, 1 to n the stream, n + 1 the directory.
  // The return statement has to join the pieces in this order.
  const auto dir_sector = static_cast<std::uint32_t>(1 + stream_sectors);
  std::string header;
  header += "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  header.append(16, '\0');
  U16(header, 0x003E);
  U16(header, 0x0003);
  U16(header, 0xFFFE);
  // Sector sizes are stored as powers of two: 2^9 = 512 here and 2^6 = 64 for mini sectors next.
  U16(header, 9);
  U16(header, 6);
  header.append(6, '\0');
  U32(header, 0);           // directory sectors (0 in version 3)
  U32(header, 1);           // FAT sectors
  U32(header, dir_sector);  // first directory sector
  U32(header, 0);
  U32(header, 4096);  // mini stream cutoff
  U32(header, kEnd);  // no mini FAT
  U32(header, 0);
  U32(header, kEnd);  // no DIFAT sectors
  U32(header, 0);
  U32(header, 0);  // the FAT is sector 0
  // The header has room for 109 table sectors. The fields before that list take 76 bytes, and 76 +
  // 109 * 4 fills the 512.
  for (int i = 1; i < 109; ++i)
    U32(header, kFree);

  std::string fat;
  U32(fat, kFatSector);
  // Entry k names the sector that follows sector k. For 10 stream sectors, entry 1 holds 2, entry
  // 9 holds 10 and entry 10 ends the chain.
  for (std::size_t i = 0; i < stream_sectors; ++i)
    U32(fat, i + 1 == stream_sectors ? kEnd : static_cast<std::uint32_t>(i + 2));
  U32(fat, kEnd);  // the directory
  while (fat.size() < 512)
    U32(fat, kFree);

  // One directory entry of 128 bytes, so the four below fill exactly one sector.
  const auto entry = [](std::string_view name, unsigned type, std::uint32_t child,
                        std::uint32_t start, std::uint32_t size) {
    std::string e;
    for (const char c : name)
      U16(e, static_cast<unsigned char>(c));
    e.resize(64, '\0');
    // Length in bytes with the closing zero: "Workbook" gives (8 + 1) * 2 = 18, an unused entry 0.
    U16(e, name.empty() ? 0 : static_cast<unsigned>((name.size() + 1) * 2));
    U8(e, type);
    U8(e, 1);  // black
    // No left or right sibling.
    U32(e, 0xFFFFFFFF);
    U32(e, 0xFFFFFFFF);
    U32(e, child);
    e.append(16 + 4 + 8 + 8, '\0');
    U32(e, start);
    U32(e, size);
    U32(e, 0);
    return e;
  };
  // The root's child is entry 1, the stream, whose data starts at sector 1. The two blank entries
  // only fill the sector.
  std::string directory =
      entry("Root Entry", 5, 1, kEnd, 0) +
      entry("Workbook", 2, 0xFFFFFFFF, 1, static_cast<std::uint32_t>(stream.size())) +
      entry("", 0, 0xFFFFFFFF, 0, 0) + entry("", 0, 0xFFFFFFFF, 0, 0);
  // Padding comes after the directory is built, since the entry records the stream's true size.
  stream.resize(stream_sectors * 512, '\0');
  return header + fat + stream + directory;
}

// Returns the row elements and appends to shared the strings they refer to by position, so shared
// must be written out in the same order.
std::string Cells(std::span<const SheetCells> rows, std::vector<std::string>& shared) {
  std::map<std::string, std::size_t> index;
  std::string xml;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (Empty(rows[r])) continue;
    // Numbers follow the position in the input, so a skipped row leaves a gap: with the second row
    // empty, the rows are 1 and 3.
    const std::string number = std::to_string(r + 1);
    xml += "<row r=\"" + number + "\">";
    for (std::size_t c = 0; c < 4; ++c) {
      const std::string& cell = rows[r][c];
      if (cell.empty()) continue;
      const std::string ref = std::string(1, static_cast<char>('A' + c)) + number;
      // Even indexes are the odd sheet rows: "100" is written as 100.0 in row 1 and as 100 in row
      // 2.
      if (StoredAsNumber(cell)) {
        // Stored as Excel writes a whole number once in a while: with ".0".
        xml += "<c r=\"" + ref + "\"><v>" + cell + (r % 2 == 0 ? ".0" : "") + "</v></c>";
      } else if (c == 3) {
        xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
               Escape(cell) + "</t></is></c>";
      } else {
        // The new position counts only if the text is not yet known; a repeated cell gets the
        // earlier index.
        const auto [it, added] = index.emplace(cell, shared.size());
        if (added) shared.push_back(cell);
        xml += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(it->second) + "</v></c>";
      }
    }
    xml += "</row>";
  }
  return xml;
}

constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The sheet is reached through rId7: workbook.xml names the id, and the relationships part maps it
// to a path relative to xl/. Changing the id or the path in one place breaks that link.
std::vector<ZipPart> WorkbookParts(std::string sheet_xml, std::string shared_xml) {
  std::vector<ZipPart> parts;
  parts.push_back({"[Content_Types].xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                   "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"});
  parts.push_back(
      {"xl/workbook.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" +
                              std::string(kMain) + "\" xmlns:r=\"" + std::string(kRel) +
                              "\"><sheets><sheet name=\"Contacts\" sheetId=\"1\" "
                              "r:id=\"rId7\"/></sheets></workbook>"});
  parts.push_back({"xl/_rels/workbook.xml.rels",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                   "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"x\" Target=\"sharedStrings.xml\"/>"
                   "<Relationship Id=\"rId7\" Type=\"y\" Target=\"worksheets/contacts.xml\"/>"
                   "</Relationships>"});
  // Without shared strings the part is left out, while its relationship stays listed.
  if (!shared_xml.empty()) parts.push_back({"xl/sharedStrings.xml", std::move(shared_xml)});
  parts.push_back({"xl/worksheets/contacts.xml", std::move(sheet_xml)});
  return parts;
}

}  // namespace

// A repeated part name replaces the earlier entry.
void WriteZip(const std::filesystem::path& file, std::span<const ZipPart> parts) {
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("cannot create " + file.string());
  for (const ZipPart& part : parts) {
    // The final 0 leaves the buffer with the caller. libzip reads it only in zip_close, so the
    // parts must live until then.
    zip_source_t* source = zip_source_buffer(archive, part.data.data(), part.data.size(), 0);
    if (source == nullptr ||
        zip_file_add(archive, part.name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
      // The archive takes over a source only when adding succeeds; until then it has to be freed
      // here.
      zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("cannot add " + part.name);
    }
  }
  // The file is written at this point. When closing fails the archive stays open, hence the
  // discard.
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    throw std::runtime_error("cannot write " + file.string());
  }
}

// The XML goes in as given, neither checked nor escaped.
void WriteXlsxWithSheet(const std::filesystem::path& file, std::string sheet_xml) {
  const std::vector<ZipPart> parts = WorkbookParts(std::move(sheet_xml), {});
  WriteZip(file, parts);
}

void WriteXlsx(const std::filesystem::path& file, std::span<const SheetCells> rows) {
  std::vector<std::string> shared;
  // This has to run before the string table is written, because it fills shared.
  const std::string cells = Cells(rows, shared);
  std::string sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" +
                      std::string(kMain) + "\"><sheetData>" + cells + "</sheetData></worksheet>";
  std::string strings =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"" + std::string(kMain) + "\">";
  for (std::size_t i = 0; i < shared.size(); ++i) {
    // Every other string as rich text runs with a phonetic hint, which is not text.
    if (i % 2 == 0) {
      strings += "<si><t xml:space=\"preserve\">" + Escape(shared[i]) + "</t></si>";
    } else {
      const std::string& s = shared[i];
      // "Smith" is split into "Sm" and "ith", and a reader has to join the runs again. Splitting
      // before escaping keeps an entity such as &amp; in one piece.
      const std::size_t half = s.size() / 2;
      strings += "<si><r><t xml:space=\"preserve\">" + Escape(s.substr(0, half)) +
                 "</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">" + Escape(s.substr(half)) +
                 "</t></r><rPh sb=\"0\" eb=\"1\"><t>HINT</t></rPh></si>";
    }
  }
  strings += "</sst>";
  const std::vector<ZipPart> parts = WorkbookParts(std::move(sheet), std::move(strings));
  WriteZip(file, parts);
}

void WriteXls(const std::filesystem::path& file, std::span<const SheetCells> rows) {
  // Both builders run before the file is opened, so content that is too large throws without
  // touching an existing file.
  WriteFile(file, CompoundFile(BiffWorkbook(rows)));
}

void WriteCsv(const std::filesystem::path& file, std::span<const SheetCells> rows) {
  std::string text = "\xEF\xBB\xBF";
  for (const SheetCells& row : rows) {
    // An all-empty row becomes a bare line end, so later rows keep their line numbers.
    if (!Empty(row)) {
      for (std::size_t c = 0; c < row.size(); ++c) {
        if (c > 0) text += ',';
        text += '"';
        // Quotes inside a field are doubled: say "hi" is written as "say ""hi""".
        for (const char ch : row[c])
          text += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        text += '"';
      }
    }
    text += "\r\n";
  }
  WriteFile(file, text);
}

}  // namespace kelvane::core::testing
