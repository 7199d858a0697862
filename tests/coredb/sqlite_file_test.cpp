/*
 * Exercises the SQLite file helpers, and the small databases built with them, on real files in a
 * temporary folder. A test typically creates a file with a fill callback, then reopens it to query
 * what was stored. File bytes, sizes and folder listings are compared as well, because many of the
 * rules concern what is left on disk after a refusal or a failure.
 */
#include "core/db/sqlite_file.h"

#include <array>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <soci/soci.h>
#include <sys/stat.h>

#include "core/db/small_databases.h"
#include "test_backends.h"

namespace kelvane::core::test {
namespace {

constexpr std::array<std::string_view, 1> kDdl = {
    "create table T (ID integer primary key, V text)"};

std::string Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> Entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  // A directory iterator gives no particular order, so the names are sorted to make the comparison
  // stable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SqliteFileTest, CreationIsCompleteOrNothingAndNeverReplaces) {
  TempDir dir;
  const auto file = dir.path() / "A.dat";
  // The callback fills the new database before it counts as created; returning true keeps the
  // file, and returning false abandons it.
  ASSERT_TRUE(CreateSqliteDatabase(file, kDdl, 0644, [](soci::session& db) {
    db << "insert into T (V) values ('first')";
    return true;
  }));
  const std::string before = Bytes(file);
  std::string error;
  EXPECT_FALSE(CreateSqliteDatabase(file, kDdl, 0644, {}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Bytes(file), before);

  // A failing statement or an abandoned fill leaves nothing at all.
  constexpr std::array<std::string_view, 2> bad = {"create table U (A)", "not sql"};
  // The first statement is valid and the second is not, so the failure comes after a table has
  // already been made.
  EXPECT_FALSE(CreateSqliteDatabase(dir.path() / "B.dat", bad));
  EXPECT_FALSE(
      CreateSqliteDatabase(dir.path() / "C.dat", kDdl, 0644, [](soci::session&) { return false; }));
  // Comparing the whole listing also catches temporary or journal files left beside the database.
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"A.dat"});

  auto db = OpenSqliteFile(file);
  ASSERT_TRUE(db);
  std::string value, journal;
  *db << "select V from T", soci::into(value);
  *db << "pragma journal_mode", soci::into(journal);
  EXPECT_EQ(value, "first");
  EXPECT_EQ(journal, "wal");
  // SQLite by default creates a file that is missing; this helper must return nothing and leave
  // the folder as it was.
  EXPECT_FALSE(OpenSqliteFile(dir.path() / "missing.dat"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing.dat"));
}

TEST(SqliteFileTest, CompactionShrinksAFileNobodyHasOpen) {
  TempDir dir;
  const auto file = dir.path() / "C.dat";
  ASSERT_TRUE(CreateSqliteDatabase(file, kDdl, 0644, [](soci::session& db) {
    const std::string big(1000, 'x');
    for (int i = 0; i < 500; ++i)
      db << "insert into T (V) values (:v)", soci::use(big, "v");
    db << "delete from T where ID > 10";
    return true;
  }));
  // Measured after the delete. SQLite keeps freed pages in the file, so it still has room for
  // about 500 rows of 1000 bytes although 10 remain. Compaction has to give that space back.
  const auto before = std::filesystem::file_size(file);
  ASSERT_TRUE(CompactSqliteDatabase(file));
  EXPECT_LT(std::filesystem::file_size(file), before / 4);
  auto db = OpenSqliteFile(file);
  int rows = 0;
  *db << "select count(*) from T", soci::into(rows);
  EXPECT_EQ(rows, 10);
}

TEST(SqliteFileTest, CompactionWhileAnotherConnectionReadsFailsAndChangesNothing) {
  TempDir dir;
  const auto file = dir.path() / "C.dat";
  ASSERT_TRUE(CreateSqliteDatabase(file, kDdl, 0644, [](soci::session& db) {
    for (int i = 0; i < 100; ++i)
      db << "insert into T (V) values ('row')";
    db << "delete from T where ID > 5";
    return true;
  }));
  const std::string before = Bytes(file);
  auto reader = OpenSqliteFile(file, nullptr, true);
  ASSERT_TRUE(reader);
  soci::rowset<soci::row> rows = reader->prepare << "select V from T";
  // Fetching the first row leaves the statement unfinished, which keeps the read open. Both rows
  // and it have to stay in scope until compaction has been tried.
  auto it = rows.begin();  // a read in progress
  ASSERT_NE(it, rows.end());
  std::string error;
  EXPECT_FALSE(CompactSqliteDatabase(file, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Bytes(file), before);
  EXPECT_FALSE(CompactSqliteDatabase(dir.path() / "missing.dat"));
}

TEST(SmallDatabasesTest, EnsureCreatesEveryTableOnceWithTheRightMode) {
  TempDir dir;
  const auto agents = dir.path() / "Agents.dat";
  const auto users = dir.path() / "Users.dat";
  const auto book = dir.path() / "PhoneBook.dat";
  ASSERT_TRUE(EnsureAgentsDatabase(agents));
  ASSERT_TRUE(EnsureUsersDatabase(users));
  ASSERT_TRUE(EnsurePhoneBookDatabase(book));

  struct stat st {};
  ASSERT_EQ(::stat(users.c_str(), &st), 0);
  // st_mode also holds the file type, so only the permission bits are compared: read and write for
  // the owner, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  {
    // The block closes the connection before the bytes are read below, so that the insert has
    // reached the main file by then.
    auto db = OpenSqliteFile(users);
    ASSERT_TRUE(db);
    *db << "insert into UsersTable (UserName, Pass, Admin) values ('Admin', 'h', 1)";
    int found = 0;
    // Names compare without case; IDs count on.
    *db << "select count(*) from UsersTable where UserName = 'ADMIN'", soci::into(found);
    EXPECT_EQ(found, 1);
  }
  const std::string before = Bytes(users);
  EXPECT_TRUE(EnsureUsersDatabase(users));  // an existing file is left alone
  EXPECT_EQ(Bytes(users), before);

  auto a = OpenSqliteFile(agents);
  for (const char* table :
       {"AgentTable", "SeatingTempNameTable", "SeatingDetailTable", "DepartNameTable"}) {
    // Starts at -1 so that a 0 can only have come from the query.
    int n = -1;
    *a << std::string("select count(*) from ") + table, soci::into(n);
    EXPECT_EQ(n, 0) << table;
  }
  auto b = OpenSqliteFile(book);
  *b << "insert into PhoneBookTable (PersonName, PhoneNum1) values ('x', '1')";
  *b << "delete from PhoneBookTable";
  *b << "insert into PhoneBookTable (PersonName, PhoneNum1) values ('y', '2')";
  int uuid = 0;
  *b << "select UUID from PhoneBookTable", soci::into(uuid);
  // The deleted row had UUID 1. Without autoincrement SQLite would give 1 again in the emptied
  // table, so 2 shows that IDs are not reused.
  EXPECT_EQ(uuid, 2);

  // Unlike the Ensure functions, opening this database does not create it.
  EXPECT_FALSE(OpenGradeDetailDatabase(dir.path() / "GradeDetail.dat"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "GradeDetail.dat"));
}

}  // namespace
}  // namespace kelvane::core::test
