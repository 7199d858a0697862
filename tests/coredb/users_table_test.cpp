/*
 * Runs one set of account tests against two stores, a SQLite file in a temporary home folder and a
 * MariaDB server, picked by the test parameter. The fixture builds the backend, its settings, the
 * call-log database and then the table. The table reads the settings through a callback, so a test
 * can change them after setup. Tests mostly write and check through the table, and open a second
 * connection to plant or try rows that bypass it.
 */
#include "core/accounts/users_table.h"

#include <gtest/gtest.h>
#include <soci/soci.h>
#include <sys/stat.h>

#include "core/db/sqlite_file.h"
#include "platform/secrets.h"
#include "test_backends.h"

namespace kelvane::core::test {
namespace {

// Fast hashes: the stored form is the same, only the count differs.
constexpr int kIterations = 1000;

// The accounts in Users.dat of a home folder (SQLite), or in the server
// database (MariaDB, [DB] ForbidAccessDB on).
class UsersTableTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    backend_ = MakeBackend(GetParam());
    ASSERT_TRUE(backend_);
    settings_ = backend_->Settings();
    if (server()) {
      // Only the server gets its table here. On SQLite the file must still be missing, because the
      // first test expects ListUsers to fail until a save has made it.
      settings_.ForbidAccessDB = true;
      auto db = backend_->Direct();
      for (const std::string& s : UsersTableDdl(SqlDialect(SqlDialect::Kind::MySql)))
        *db << s;
    }
    db_ = backend_->OpenCallLogDb(settings_);
    users_ = std::make_unique<UsersTable>(
        backend_->home(), [this] { return settings_; }, *db_, kIterations);
  }

  bool server() const { return GetParam() != "SQLite"; }
  // A connection of its own to the store under test.
  std::unique_ptr<soci::session> Direct() {
    return server() ? backend_->Direct() : OpenSqliteFile(users_->UsersFile());
  }

  static UserRow Account(std::string name, std::string search = "") {
    UserRow row;
    row.UserName = std::move(name);
    row.SearchRight = std::move(search);
    row.Comment = "desk 3";
    return row;
  }

  // Uses EXPECT because ASSERT needs a function returning void. A name that cannot be found
  // afterwards gives ID 0.
  long long Add(const std::string& name, const std::string& password = "pw") {
    EXPECT_EQ(users_->SaveUser(Account(name), password), UsersTable::Write::kDone);
    const auto row = users_->FindUserByName(name);
    return row ? row->ID : 0;
  }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    // A failed listing turns into an empty list here, so an empty result alone does not prove that
    // the table was read.
    for (const UserRow& row : users_->ListUsers().value_or(std::vector<UserRow>{}))
      names.push_back(row.UserName);
    return names;
  }

  // Members are destroyed in reverse order, so the table goes before the database and the settings
  // it was built on.
  std::unique_ptr<Backend> backend_;
  DbSettings settings_;
  std::unique_ptr<CallLogDb> db_;
  std::unique_ptr<UsersTable> users_;
};

TEST_P(UsersTableTest, AccountsAreStoredListedByNameAndDeleted) {
  if (!server()) {
    EXPECT_FALSE(users_->ListUsers());  // no Users.dat yet
  }
  UserRow carol = Account("carol", "2|5");
  carol.Admin = 0;
  carol.ViewRight = "yes";
  carol.PlayRight = "1";
  // The quote and the Chinese text must come back unchanged in the whole-row comparison below.
  carol.SearchRight2 = "张三|O'Brien";
  carol.ReserveStr = "1010";
  ASSERT_EQ(users_->SaveUser(carol, "secret"), UsersTable::Write::kDone);
  if (!server()) {
    struct stat st {};
    ASSERT_EQ(::stat(users_->UsersFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  const long long bob = Add("bob");
  const long long alice = Add("Alice");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alice", "bob", "carol"}));

  const auto stored = users_->FindUserByName("CAROL");  // the store ignores case
  ASSERT_TRUE(stored);
  EXPECT_TRUE(platform::is_password_hash(stored->Pass));
  // The typed password has spaces around it and still matches "secret", so the check trims what
  // was typed.
  EXPECT_TRUE(CheckUserPassword(" secret ", stored->Pass, kIterations).matches);
  // The store assigns ID and Pass, so they are copied over before the two rows are compared as a
  // whole.
  carol.ID = stored->ID;
  carol.Pass = stored->Pass;
  EXPECT_EQ(*stored, carol);
  EXPECT_EQ(users_->LoadUser(stored->ID), stored);
  EXPECT_FALSE(users_->LoadUser(stored->ID + 100));
  EXPECT_FALSE(users_->FindUserByName("dave"));

  // No row has ID 999, so the result counts the two deleted rows, not the three IDs passed.
  const std::vector<long long> ids = {bob, alice, 999};
  EXPECT_EQ(users_->DeleteUsers(ids), 2);
  EXPECT_EQ(Names(), std::vector<std::string>{"carol"});
}

TEST_P(UsersTableTest, DuplicateNamesAreRefusedWithoutRegardToCase) {
  const long long alice = Add("Alice");
  const long long bob = Add("bob");
  EXPECT_EQ(users_->SaveUser(Account("ALICE"), "x"), UsersTable::Write::kDuplicateName);
  UserRow rename = Account("alice");
  // A set ID makes the save an update, so this tries to rename bob to a name Alice holds.
  rename.ID = bob;
  EXPECT_EQ(users_->SaveUser(rename, ""), UsersTable::Write::kDuplicateName);
  EXPECT_EQ(users_->NameTaken("aLiCe"), true);
  // The second argument leaves that row out of the search, which lets an account keep its own
  // name.
  EXPECT_EQ(users_->NameTaken("aLiCe", alice), false);
  // Its own unchanged name, and a new letter case of it, are accepted.
  UserRow same = Account("Alice");
  same.ID = alice;
  EXPECT_EQ(users_->SaveUser(same, ""), UsersTable::Write::kDone);
  same.UserName = "ALICE";
  EXPECT_EQ(users_->SaveUser(same, ""), UsersTable::Write::kDone);
  EXPECT_EQ(Names(), (std::vector<std::string>{"ALICE", "bob"}));
  // The store itself refuses a second name that differs only in case.
  EXPECT_ANY_THROW(
      *Direct() << "insert into UsersTable (UserName, Pass, Admin) values ('BOB', 'x', 0)");
}

TEST_P(UsersTableTest, EditingWithoutAPasswordKeepsTheStoredOne) {
  const long long id = Add("erin", "first");
  const std::string first = users_->LoadUser(id)->Pass;
  UserRow edit = Account("erin", "all");
  edit.ID = id;
  edit.Comment = "moved";
  ASSERT_EQ(users_->SaveUser(edit, ""), UsersTable::Write::kDone);
  EXPECT_EQ(users_->LoadUser(id)->Pass, first);
  EXPECT_EQ(users_->LoadUser(id)->Comment, "moved");
  ASSERT_EQ(users_->SaveUser(edit, "second"), UsersTable::Write::kDone);
  const std::string second = users_->LoadUser(id)->Pass;
  EXPECT_FALSE(CheckUserPassword("first", second, kIterations).matches);
  EXPECT_TRUE(CheckUserPassword("second", second, kIterations).matches);

  edit.ID = id + 100;  // a row that is gone
  // With the old name the row still stored as "erin" could count as a duplicate; a free name
  // leaves the missing row as the only cause.
  edit.UserName = "erin2";
  EXPECT_EQ(users_->SaveUser(edit, ""), UsersTable::Write::kFailed);
}

TEST_P(UsersTableTest, AClearPasswordIsAcceptedOnceAndReplacedByItsHash) {
  const long long id = Add("frank");
  {
    auto db = Direct();
    ASSERT_TRUE(db);
    const std::string clear = " open sesame ";
    *db << "update UsersTable set Pass = :p where ID = :id", soci::use(clear), soci::use(id);
  }
  const UserRow row = *users_->FindUserByName("frank");
  EXPECT_FALSE(CheckUserPassword("open", row.Pass, kIterations).matches);
  EXPECT_FALSE(CheckUserPassword("OPEN SESAME", row.Pass, kIterations).matches);
  const PasswordCheck check = CheckUserPassword("open sesame", row.Pass, kIterations);
  ASSERT_TRUE(check.matches);
  ASSERT_TRUE(platform::is_password_hash(check.rehash));
  // The swap happens only while Pass still equals the value read earlier, so repeating it with
  // that old value fails below.
  ASSERT_TRUE(users_->ReplaceClearPassword(id, row.Pass, check.rehash));

  const std::string stored = users_->LoadUser(id)->Pass;
  EXPECT_EQ(stored, check.rehash);
  const PasswordCheck again = CheckUserPassword("open sesame", stored, kIterations);
  EXPECT_TRUE(again.matches);
  EXPECT_TRUE(again.rehash.empty());
  EXPECT_FALSE(CheckUserPassword("wrong", stored, kIterations).matches);
  // A Pass changed meanwhile is not overwritten.
  EXPECT_FALSE(users_->ReplaceClearPassword(id, row.Pass, "pbkdf2_sha256$1$00$00"));
  EXPECT_EQ(users_->LoadUser(id)->Pass, stored);
}

TEST_P(UsersTableTest, AStoreThatCannotBeReachedIsReported) {
  if (server()) {
    Add("gina");
    // The first save went through with the good source, so the failures below come from this
    // change being read on the next call.
    settings_.ODBCDsn = "kelvane_no_such_source";
  }
  const std::vector<long long> ids = {1};
  EXPECT_FALSE(users_->ListUsers());
  EXPECT_FALSE(users_->LoadUser(1));
  EXPECT_FALSE(users_->FindUserByName("gina"));
  EXPECT_FALSE(users_->DeleteUsers(ids));
  UserRow edit = Account("gina");
  edit.ID = 1;
  EXPECT_EQ(users_->SaveUser(edit, ""),
            server() ? UsersTable::Write::kNoConnection : UsersTable::Write::kNoFile);
  // On SQLite saving a new account creates the file, so only the server can fail here.
  if (server()) {
    EXPECT_EQ(users_->SaveUser(Account("hal"), "x"), UsersTable::Write::kNoConnection);
  }
}

// server() compares this text with "SQLite", and the same text becomes the suffix of the test
// name.
INSTANTIATE_TEST_SUITE_P(Stores, UsersTableTest, ::testing::Values("SQLite", "MariaDB"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kelvane::core::test
