// The phone book's import: the rules that make contacts of worksheet rows,
// the same rows read from .xls, .xlsx and .csv files, and files refused.
#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/db/phone_book.h"
#include "core/db/phone_book_table.h"
#include "core/phonebook/cell_text.h"
#include "core/phonebook/contact_import.h"
#include "core/phonebook/csv_sheet.h"
#include "core/phonebook/sheet_file.h"
#include "core/phonebook/xlsx_sheet.h"
#include "sheet_files.h"
#include "temp_folder.h"

namespace kelvane::core {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Contact and outside the unnamed one.
void PrintTo(const Contact& c, std::ostream* os) {
  *os << "{" << c.UUID << ", \"" << c.PersonName << "\", \"" << c.PhoneNum1 << "\", \""
      << c.PhoneNum2 << "\", \"" << c.Comment << "\"}";
}

namespace {

namespace fs = std::filesystem;
using testing::SheetCells;

// One worksheet row and the contact it gives (no name: the row gives none).
struct RuleCase {
  // Cells are columns A to D: name, first number, second number, comment. The expected UUID is 0
  // because a contact has no id until it is stored.
  SheetCells row;
  Contact expected;
};

// Rows in sheet order; the empty row ends the import, so what follows it is
// never read.
const std::vector<RuleCase> kRuleCases = {
    {{"Alice", "13800138000", "", "friend"}, {0, "Alice", "13800138000", "", "friend"}},
    {{"Bob", "  5551234 ", "", ""}, {0, "Bob", "5551234", "", ""}},
    {{"Carol", "555-1234", "", ""}, {}},          // a dash: not a number
    {{"Carol B", "555-1234", "020-1", "x"}, {}},  // no number of digits alone
    {{"Dave", "", "6000", "note"}, {0, "Dave", "6000", "", "note"}},
    {{"Eve", "7000", "8000", ""}, {0, "Eve", "7000", "8000", ""}},
    {{"Eve B", "abc", "8001", ""}, {0, "Eve B", "8001", "", ""}},
    {{"", "9999", "", "no name"}, {}},  // skipped, the import goes on
    {{"  Grace \t", " 1234", "5678 ", "  vip  "}, {0, "Grace", "1234", "5678", "vip"}},
    {{"张三", "02112345678", "", "上海, \"总部\""},
     {0, "张三", "02112345678", "", "上海, \"总部\""}},
    {{"", "", "", "a comment alone"}, {}},  // A and B empty: the end
    {{"Henry", "1111", "", ""}, {}},        // never read
};

std::vector<SheetCells> Rows() {
  std::vector<SheetCells> rows;
  for (const RuleCase& c : kRuleCases)
    rows.push_back(c.row);
  return rows;
}

// Cases with an empty expected name give no contact, so the twelve rows yield seven, in sheet
// order.
std::vector<Contact> Expected() {
  std::vector<Contact> contacts;
  for (const RuleCase& c : kRuleCases)
    if (!c.expected.PersonName.empty()) contacts.push_back(c.expected);
  return contacts;
}

TEST(ContactRulesTest, TheTableOfRowsGivesItsContacts) {
  std::vector<SheetRow> rows;
  // Sheet rows count from 1. The numbers must run without a gap, since a missing one ends the
  // import.
  for (std::size_t i = 0; i < kRuleCases.size(); ++i)
    rows.push_back({i + 1, kRuleCases[i].row});
  EXPECT_EQ(ContactsFromRows(rows), Expected());
}

TEST(ContactRulesTest, ARowLeftOutOfTheSheetEndsTheImport) {
  // Row 2 is absent from the list, as a reader leaves out empty rows. The jump from 1 to 3
  // therefore ends the import just as an empty row would, and Ben is not taken.
  const std::vector<SheetRow> rows = {{1, {"Ann", "1", "", ""}}, {3, {"Ben", "2", "", ""}}};
  const std::vector<Contact> expected = {{0, "Ann", "1", "", ""}};
  EXPECT_EQ(ContactsFromRows(rows), expected);
}

struct NumberCase {
  const char* stored;
  const char* text;
};

// Whole numbers lose their zero decimals and exponent, so 1.3800138E10 reads as 13800138000. The
// twenty-digit value has to come back digit for digit, which a double could not hold, and text
// that is no number passes unchanged.
TEST(ContactRulesTest, StoredNumbersReadAsTheirText) {
  for (const NumberCase& c :
       {NumberCase{"13800138000", "13800138000"}, NumberCase{"13800138000.0", "13800138000"},
        NumberCase{"1.3800138E10", "13800138000"}, NumberCase{"-42.000", "-42"},
        NumberCase{"2.5", "2.5"}, NumberCase{"12345678901234567890", "12345678901234567890"},
        NumberCase{"n/a", "n/a"}})
    EXPECT_EQ(StoredNumberCellText(c.stored), c.text) << c.stored;
  EXPECT_EQ(NumberCellText(5551234.0), "5551234");
  EXPECT_EQ(NumberCellText(0.25), "0.25");
}

struct CsvCase {
  const char* text;
  std::vector<SheetRow> rows;
};

TEST(CsvSheetTest, ReadsQuotedFieldsAndLineEnds) {
  // Rows are cut or padded to four cells, so the fifth field e is dropped. Numbers count records,
  // not text lines: the quoted line break stays inside row 1 and the next record is row 2. Blank
  // records are left out but still counted, so a, a blank line and b give rows 1 and 3, and the
  // record of bare commas makes c row 2. A lone carriage return also ends a record.
  const std::vector<CsvCase> cases = {
      {"a,b,c,d,e\r\n", {{1, {"a", "b", "c", "d"}}}},
      {"\"x, y\",\"say \"\"hi\"\"\"\n", {{1, {"x, y", "say \"hi\"", "", ""}}}},
      {"\"two\r\nlines\",1\r\nnext,2",
       {{1, {"two\r\nlines", "1", "", ""}}, {2, {"next", "2", "", ""}}}},
      {"a\n\nb\n", {{1, {"a", "", "", ""}}, {3, {"b", "", "", ""}}}},
      {",,,\r\nc\r", {{2, {"c", "", "", ""}}}},
      {"", {}},
  };
  for (const CsvCase& c : cases) {
    const SheetRead read = ParseCsvSheet(c.text);
    ASSERT_TRUE(read.ok());
    // Must stop the test on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(read.rows.size(), c.rows.size()) << c.text;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(read.rows[i].number, c.rows[i].number) << c.text;
      EXPECT_EQ(read.rows[i].cells, c.rows[i].cells) << c.text;
    }
  }
}

class SheetFileTest : public ::testing::Test {
 protected:
  fs::path Path(const char* name) const { return folder_ / name; }
  // An empty search sets no condition and so returns every contact.
  std::optional<std::vector<Contact>> Book() { return SearchContacts(book_, {}); }
  // The contacts stored, in the phone book's order of search.
  static std::vector<Contact> Sorted(std::vector<Contact> contacts) {
    // Compares names by bytes, while the phone book sorts them without case. The two agree for the
    // names in the rule table, which start with a capital or a Chinese character; a lower-case
    // adam would sort before Bea in the book but after it here.
    std::sort(contacts.begin(), contacts.end(), [](const Contact& a, const Contact& b) {
      return std::tie(a.PersonName, a.PhoneNum1, a.PhoneNum2) <
             std::tie(b.PersonName, b.PhoneNum1, b.PhoneNum2);
    });
    return contacts;
  }

  // Has to precede book_, whose initializer uses it.
  test_support::TempFolder folder_{"phonebook"};
  fs::path book_ = folder_ / "PhoneBook.dat";
};

TEST_F(SheetFileTest, EachFormatGivesTheSameContacts) {
  // The same rows go through three writers and three readers, so a difference in the contacts
  // points to one format's reader and not to the contact rules.
  const std::vector<SheetCells> rows = Rows();
  testing::WriteXls(Path("book.xls"), rows);
  testing::WriteXlsx(Path("book.xlsx"), rows);
  testing::WriteCsv(Path("book.csv"), rows);
  for (const char* name : {"book.xls", "book.xlsx", "book.csv"}) {
    SCOPED_TRACE(name);
    const SheetRead read = ReadFirstSheet(Path(name));
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(ContactsFromRows(read.rows), Expected());
  }
  // The extension is compared without case; the content picks no reader.
  fs::copy_file(Path("book.xlsx"), Path("upper.XLSX"));
  EXPECT_EQ(ContactsFromRows(ReadFirstSheet(Path("upper.XLSX")).rows), Expected());
  EXPECT_FALSE(ReadFirstSheet(Path("book.xlsx.txt")).ok());
}

TEST_F(SheetFileTest, AnImportStoresEveryContactAndTheCallerLookupSeesThem) {
  // The lookup is created and asked before the import, when the book has no file. The later
  // answers therefore show that an existing cache notices the new contacts.
  PhoneBookCache lookup(book_);
  EXPECT_EQ(lookup.Lookup("13800138000"), "");
  const std::vector<SheetCells> rows = Rows();
  testing::WriteXlsx(Path("book.xlsx"), rows);
  std::vector<ImportProgress> heard;
  const ImportOutcome outcome = ImportContactsFile(
      Path("book.xlsx"), book_, [&heard](ImportProgress p) { heard.push_back(p); });
  ASSERT_EQ(outcome.status, ImportOutcome::Status::kDone) << outcome.error;
  EXPECT_EQ(outcome.imported, Expected().size());
  ASSERT_FALSE(heard.empty());
  // The last progress report has to show everything stored; how many reports come before it is
  // left open.
  EXPECT_EQ(heard.back().stored, Expected().size());
  EXPECT_EQ(heard.back().total, Expected().size());
  auto stored = Book();
  ASSERT_TRUE(stored);
  // Stored contacts have been given ids, which are reset to 0 to compare with the rule table.
  for (Contact& c : *stored)
    c.UUID = 0;
  EXPECT_EQ(*stored, Sorted(Expected()));
  // The contact is stored as 13800138000; the same number with 86 in front still finds it. The
  // next lookup matches a contact's second number.
  EXPECT_EQ(lookup.Lookup("8613800138000"), "Alice");
  EXPECT_EQ(lookup.Lookup("5678"), "Grace");
}

TEST_F(SheetFileTest, ACsvThatIsNotUtf8IsReadAsGb18030) {
  // "张三" in GB18030, then a number.
  std::ofstream(Path("gb.csv"), std::ios::binary) << "\xD5\xC5\xC8\xFD,13900001111\r\n";
  // D5 opens a two-byte sequence in UTF-8, but C5 cannot continue one, so the text fails as UTF-8
  // and is decoded as GB18030.
  const SheetRead read = ReadFirstSheet(Path("gb.csv"));
  ASSERT_TRUE(read.ok());
  const std::vector<Contact> expected = {{0, "张三", "13900001111", "", ""}};
  EXPECT_EQ(ContactsFromRows(read.rows), expected);
}

// Workbooks that are refused as a whole: nothing is imported, not even the
// rows before the damage, and the phone book is left as it was.
TEST_F(SheetFileTest, DamagedAndOversizedWorkbooksAreRefusedWhole) {
  // One contact is stored beforehand, so the check at the end can tell an untouched book from one
  // emptied or added to.
  ASSERT_TRUE(InsertContact(book_, {0, "Kept", "100", "", ""}));
  const std::string good_rows =
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Ann</t></is></c><c "
      "r=\"B1\"><v>1</v></c></row>";
  const std::string head =
      "<?xml version=\"1.0\"?><worksheet "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  struct Damaged {
    const char* name;
    std::string sheet;
  };
  // Each sheet breaks in its own way: it ends inside a tag, closes a row that is not open, repeats
  // row 1 so the numbers do not rise, or has the reference 1A with the digit before the letter.
  // The first three begin with a valid row, so storing rows while reading would leave Ann in the
  // book.
  const std::vector<Damaged> damaged = {
      {"cut.xlsx", head + good_rows + "<row r=\"2\"><c r=\"A2\""},
      {"tags.xlsx", head + good_rows + "</row></sheetData></worksheet>"},
      {"backwards.xlsx", head + good_rows + good_rows + "</sheetData></worksheet>"},
      {"bad_ref.xlsx",
       head + "<row r=\"1\"><c r=\"1A\"><v>1</v></c></row></sheetData></worksheet>"},
  };
  for (const Damaged& d : damaged) {
    testing::WriteXlsxWithSheet(Path(d.name), d.sheet);
    const ImportOutcome outcome = ImportContactsFile(Path(d.name), book_);
    EXPECT_EQ(outcome.status, ImportOutcome::Status::kRefused) << d.name;
    EXPECT_FALSE(outcome.error.empty()) << d.name;
  }
  // A zip bomb: a sheet of 101 MB of blanks packs into a small file.
  std::string bomb = head + good_rows;
  bomb.append(101u * 1024 * 1024, ' ');
  bomb += "</sheetData></worksheet>";
  testing::WriteXlsxWithSheet(Path("bomb.xlsx"), std::move(bomb));
  // The packed file stays under 1 MB, so its size on disk cannot be the reason for the refusal;
  // only the unpacked size can.
  EXPECT_LT(fs::file_size(Path("bomb.xlsx")), 1024u * 1024);
  const ImportOutcome outcome = ImportContactsFile(Path("bomb.xlsx"), book_);
  EXPECT_EQ(outcome.status, ImportOutcome::Status::kRefused);
  // The message has to mention the size, which tells this refusal from one for damaged XML.
  EXPECT_NE(outcome.error.find("size"), std::string::npos) << outcome.error;
  // Not an archive at all, and no file.
  std::ofstream(Path("text.xlsx")) << "just text";
  EXPECT_EQ(ImportContactsFile(Path("text.xlsx"), book_).status, ImportOutcome::Status::kRefused);
  EXPECT_EQ(ImportContactsFile(Path("none.xls"), book_).status, ImportOutcome::Status::kRefused);
  // Checked once after all the refused imports, so a contact stored by any of them would show
  // here.
  const std::vector<Contact> kept = {{1, "Kept", "100", "", ""}};
  EXPECT_EQ(Book(), kept);
}

TEST_F(SheetFileTest, TheCapCountsWhatIsUnpackedAcrossParts) {
  // Each part is within the cap, together they are not.
  std::vector<SheetCells> rows(300, SheetCells{"Somebody with a long name", "123456", "", ""});
  testing::WriteXlsx(Path("many.xlsx"), rows);
  // Reading with the default cap succeeds first, so the failure below comes from the cap of 20 *
  // 1024 = 20480 bytes and not from the file.
  ASSERT_TRUE(ReadXlsxSheet(Path("many.xlsx")).ok());
  const SheetRead read = ReadXlsxSheet(Path("many.xlsx"), 20 * 1024);
  EXPECT_FALSE(read.ok());
  // Rows read before the cap was reached are not handed out.
  EXPECT_TRUE(read.rows.empty());
}

}  // namespace
}  // namespace kelvane::core
