// The check of an .xls file's container before FreeXL reads it: small
// compound files made here, each damaged in one field, are refused whole;
// workbooks of another writer still import, and one that FreeXL misreads
// is refused.
#include "core/phonebook/compound_file_check.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/db/phone_book_table.h"
#include "core/phonebook/contact_import.h"
#include "core/phonebook/sheet_file.h"
#include "temp_folder.h"

namespace kelvane::core {
namespace {

void PutLe16(std::string& bytes, std::size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
  PutLe16(bytes, at, value & 0xFFFF);
  PutLe16(bytes, at + 2, value >> 16);
}

constexpr std::size_t kFatAt = 512;         // sector 0
constexpr std::size_t kDirectoryAt = 1024;  // sector 1
constexpr std::size_t kNameLength = 64;     // within a directory entry

// A version 3 compound file of 1536 bytes: the header, the FAT in sector 0
// and the directory in sector 1 (the root entry and three empty ones).
std::string SmallCompoundFile() {
  std::string bytes(1536, '\0');
  bytes.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  PutLe16(bytes, 24, 0x003E);
  PutLe16(bytes, 26, 3);
  PutLe16(bytes, 28, 0xFFFE);
  PutLe16(bytes, 30, 9);
  PutLe16(bytes, 32, 6);
  PutLe32(bytes, 44, 1);  // one FAT sector
  PutLe32(bytes, 48, 1);  // the directory starts in sector 1
  PutLe32(bytes, 56, 4096);
  PutLe32(bytes, 60, 0xFFFFFFFE);
  PutLe32(bytes, 68, 0xFFFFFFFE);
  PutLe32(bytes, 76, 0);  // the FAT is sector 0
  for (std::size_t slot = 1; slot < 109; ++slot)
    PutLe32(bytes, 76 + 4 * slot, 0xFFFFFFFF);
  PutLe32(bytes, kFatAt, 0xFFFFFFFD);      // sector 0: the FAT
  PutLe32(bytes, kFatAt + 4, 0xFFFFFFFE);  // sector 1: the directory's last
  for (std::size_t entry = 2; entry < 128; ++entry)
    PutLe32(bytes, kFatAt + 4 * entry, 0xFFFFFFFF);
  const std::string root = "Root Entry";
  for (std::size_t i = 0; i < root.size(); ++i)
    bytes[kDirectoryAt + 2 * i] = root[i];
  PutLe16(bytes, kDirectoryAt + kNameLength, static_cast<unsigned>(2 * (root.size() + 1)));
  bytes[kDirectoryAt + 66] = 5;  // the root storage
  for (std::size_t entry = 0; entry < 4; ++entry)
    for (const std::size_t link : {68u, 72u, 76u})
      PutLe32(bytes, kDirectoryAt + 128 * entry + link, 0xFFFFFFFF);
  PutLe32(bytes, kDirectoryAt + 116, 0xFFFFFFFE);
  return bytes;
}

struct DamageCase {
  const char* name;
  std::size_t at;
  std::uint32_t value;
  int width;  // bytes written at `at`
};

class DamagedContainerTest : public ::testing::TestWithParam<DamageCase> {
 protected:
  test_support::TempFolder folder_{"compound_file"};
};

// Workbooks of another writer (see tests/fixtures/phonebook) pass the check
// and read in full, whether the workbook lies in the mini stream or not.
TEST(CompoundFileCheckTest, WorkbooksOfAnotherWriterStillImport) {
  const std::filesystem::path fixtures = KELVANE_FIXTURES_DIR "/phonebook";
  const std::vector<Contact> first = {{0, "Alice", "13800138000", "", "friend"},
                                      {0, "Bob", "5551234", "6000", ""},
                                      {0, "张三", "2112345678", "", "上海, 总部"}};
  for (const auto& [name, count] :
       {std::pair{"contacts_3_rows.xls", 3u}, std::pair{"contacts_103_rows.xls", 103u}}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(IsSoundCompoundFile(fixtures / name));
    const SheetRead read = ReadFirstSheet(fixtures / name);
    ASSERT_TRUE(read.ok()) << read.error;
    const std::vector<Contact> contacts = ContactsFromRows(read.rows);
    ASSERT_EQ(contacts.size(), count);
    EXPECT_EQ(std::vector(contacts.begin(), contacts.begin() + 3), first);
    const Contact last{0, "Person 99", "5550099", "", "note 99"};
    if (count == 103u) {
      EXPECT_EQ(contacts.back(), last);
    }
  }
}

// A sound container whose workbook stream makes FreeXL read past a heap
// buffer: the read happens in a child process, and the file is refused.
TEST(CompoundFileCheckTest, AWorkbookThatFreeXlMisreadsIsRefusedAsDamaged) {
  const test_support::TempFolder folder("compound_file");
  const auto book = folder / "PhoneBook.dat";
  ASSERT_TRUE(InsertContact(book, {0, "Kept", "100", "", ""}));
  const std::filesystem::path file = KELVANE_FIXTURES_DIR "/phonebook/freexl_overread.xls";
  ASSERT_TRUE(IsSoundCompoundFile(file));
  const ImportOutcome outcome = ImportContactsFile(file, book);
  EXPECT_EQ(outcome.status, ImportOutcome::Status::kRefused);
  EXPECT_EQ(outcome.error, "The workbook is damaged.");
  const std::vector<Contact> kept = {{1, "Kept", "100", "", ""}};
  EXPECT_EQ(SearchContacts(book, {}), kept);
}

TEST(CompoundFileCheckTest, TheUndamagedContainerPassesTheCheck) {
  const test_support::TempFolder folder("compound_file");
  folder.Write("sound.xls", SmallCompoundFile());
  EXPECT_TRUE(IsSoundCompoundFile(folder / "sound.xls"));
}

TEST_P(DamagedContainerTest, IsRefusedWithNothingImported) {
  const DamageCase& c = GetParam();
  std::string bytes = SmallCompoundFile();
  if (c.width == 2)
    PutLe16(bytes, c.at, c.value);
  else
    PutLe32(bytes, c.at, c.value);
  folder_.Write("damaged.xls", bytes);
  const auto book = folder_ / "PhoneBook.dat";
  ASSERT_TRUE(InsertContact(book, {0, "Kept", "100", "", ""}));

  EXPECT_FALSE(IsSoundCompoundFile(folder_ / "damaged.xls"));
  const ImportOutcome outcome = ImportContactsFile(folder_ / "damaged.xls", book);
  EXPECT_EQ(outcome.status, ImportOutcome::Status::kRefused);
  EXPECT_EQ(outcome.error, "The file is not an Excel workbook (.xls).");
  const std::vector<Contact> kept = {{1, "Kept", "100", "", ""}};
  EXPECT_EQ(SearchContacts(book, {}), kept);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, DamagedContainerTest,
    ::testing::Values(
        // FreeXL hands this length to iconv and reads 65,535 bytes of its stack.
        DamageCase{"RootNameLengthFFFF", kDirectoryAt + kNameLength, 0xFFFF, 2},
        DamageCase{"NameLengthPastTheField", kDirectoryAt + 128 + kNameLength, 66, 2},
        DamageCase{"OddNameLength", kDirectoryAt + 256 + kNameLength, 21, 2},
        DamageCase{"DirectoryBeyondTheFile", 48, 7, 4},
        DamageCase{"DirectoryChainLoops", kFatAt + 4, 1, 4},
        DamageCase{"FatSectorBeyondTheFile", 76, 9, 4},
        DamageCase{"MoreFatSectorsThanTheFileHolds", 44, 5, 4},
        DamageCase{"SectorSizeOfAnotherVersion", 30, 12, 2},
        DamageCase{"ByteOrder", 28, 0xFEFF, 2}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvane::core
