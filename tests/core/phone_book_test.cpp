/*
 * Tests how a caller's name is found in an SQLite phone book, through the cache, through a matcher
 * taken from it and through the core state with its setting. An entry matches when one of its
 * non-empty numbers is contained in the caller's number, and the entry added first wins. The
 * fixture writes the file through short-lived connections of its own, while book_ reads the same
 * file and has to notice each change.
 */
#include "core/db/phone_book.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "temp_home.h"

namespace kelvane::core {
namespace {

using testing::TempHome;

class PhoneBookTest : public ::testing::Test {
 protected:
  PhoneBookTest() : file_(home_.path() / "My Recorder" / "PhoneBook.dat"), book_(file_) {
    std::filesystem::create_directories(file_.parent_path());
  }

  void Create() {
    // The folder name contains a blank, so the connect string needs quotes around the path. The
    // timeout makes SQLite wait for a lock instead of failing at once.
    soci::session db(*soci::factory_sqlite3(), "db=\"" + file_.string() + "\" timeout=10");
    // The file stays in WAL mode, so a later insert may at first sit in the -wal file with the
    // main file unchanged.
    db << "pragma journal_mode=wal";
    db << "create table PhoneBookTable (UUID integer primary key autoincrement, PersonName text,"
          " PhoneNum1 text, PhoneNum2 text, Comment text)";
  }
  void Add(std::string name, std::string num1, std::string num2) {
    soci::session db(*soci::factory_sqlite3(), "db=\"" + file_.string() + "\" timeout=10");
    db << "insert into PhoneBookTable (PersonName, PhoneNum1, PhoneNum2) values (:n, :a, :b)",
        soci::use(name), soci::use(num1), soci::use(num2);
  }

  TempHome home_;
  std::filesystem::path file_;
  // Built from file_, which is derived from home_, so the three must keep this order.
  PhoneBookCache book_;
};

TEST_F(PhoneBookTest, FindsTheFirstEntryContainedInTheNumber) {
  Create();
  // Empty text is contained in every string, so this entry would win each lookup if empty numbers
  // were not skipped.
  Add("No numbers", "", "");
  Add("Alice", "5551234", "");
  Add("Bob", "", "8008");
  Add("Alice again", "5551234", "");
  EXPECT_EQ(book_.Lookup("5551234"), "Alice");
  EXPECT_EQ(book_.Lookup(" 05551234 "), "Alice");  // a one-digit prefix still matches
  EXPECT_EQ(book_.Lookup("180080"), "Bob");
  // Containment runs one way: 555 is part of Alice's number but does not contain it.
  EXPECT_EQ(book_.Lookup("555"), "");
  EXPECT_EQ(book_.Lookup("   "), "");
  EXPECT_EQ(LookupCallerName(false, book_, "5551234"), "");
  EXPECT_EQ(LookupCallerName(true, book_, "5551234"), "Alice");
}

TEST_F(PhoneBookTest, TheMatcherNamesEveryNumberAsTheLookupDoes) {
  Create();
  Add("No numbers", "", "");
  Add("Long", "075512345678", "");
  Add("Short", "", "2345");
  Add("Alice", "5551234", "8008");
  Add("Bob", "8008", "55512");
  const PhoneBookMatcher matcher = book_.Matcher();
  // The entry that comes first wins, whatever the length of its number.
  for (const char* number : {"075512345678", "2345", " 05551234 ", "180080", "55512", "555", "",
                             "   ", "x8008x", "12345678"}) {
    EXPECT_EQ(matcher.Lookup(number), book_.Lookup(number)) << number;
  }
  EXPECT_EQ(matcher.Lookup("075512345678"), "Long");
  // 55512345 contains 2345, 5551234 and 55512; Short comes before Alice and Bob, so its number
  // wins although 5551234 is longer.
  EXPECT_EQ(matcher.Lookup("55512345"), "Short");
  EXPECT_EQ(matcher.Lookup("180080"), "Alice");
  EXPECT_EQ(PhoneBookCache(home_.path() / "none.dat").Matcher().Lookup("2345"), "");
}

TEST_F(PhoneBookTest, ReloadsWhenTheFileChanges) {
  // An empty result remembered from this lookup must not outlast the creation of the file.
  EXPECT_EQ(book_.Lookup("123"), "");  // no file yet
  Create();
  Add("Carol", "123", "");
  EXPECT_EQ(book_.Lookup("123"), "Carol");
  Add("Dave", "456", "");
  EXPECT_EQ(book_.Lookup("456"), "Dave");
  {
    soci::session db(*soci::factory_sqlite3(), "db=\"" + file_.string() + "\" timeout=10");
    db << "delete from PhoneBookTable where PersonName = 'Carol'";
  }
  EXPECT_EQ(book_.Lookup("123"), "");
  std::filesystem::remove(file_);
  // The file may already be gone, which remove reports as false and not as an error.
  std::filesystem::remove(file_.string() + "-wal");
  EXPECT_EQ(book_.Lookup("456"), "");
}

TEST_F(PhoneBookTest, WebThreadsLookUpWhileTheBookChanges) {
  Create();
  Add("Erin", "777", "");
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!done)
        if (book_.Lookup("0777") != "Erin") ++wrong;
    });
  }
  for (int i = 0; i < 20; ++i)
    Add("Extra " + std::to_string(i), std::to_string(5000 + i), "");
  done = true;
  for (auto& r : readers)
    r.join();
  EXPECT_EQ(wrong.load(), 0);
  // The last entry added has number 5000 + 19, so finding it shows that the final change was
  // picked up.
  EXPECT_EQ(book_.Lookup("5019"), "Extra 19");
}

TEST(CorePhoneBookTest, TheSettingSwitchesTheLookupOn) {
  TempHome home;
  platform::ManualClock clock;
  platform::SecretBox secrets(home.path() / "secret.key");
  CoreState state(home.path(), secrets, clock);
  ASSERT_FALSE(state.InitGlobals());
  {
    soci::session db(*soci::factory_sqlite3(),
                     "db=" + (home.path() / "System/PhoneBook.dat").string());
    db << "create table PhoneBookTable (UUID integer primary key autoincrement, PersonName text,"
          " PhoneNum1 text, PhoneNum2 text, Comment text)";
    db << "insert into PhoneBookTable (PersonName, PhoneNum1) values ('Frank', '321')";
  }
  // The entry exists, yet no name comes back until the setting is switched on; the same state
  // object then finds it without a restart.
  EXPECT_EQ(state.LookupCallerName("321"), "");
  state.SystemSettings.update([](Settings& s) { s.FuncControl.PhoneBookEnable = true; });
  EXPECT_EQ(state.LookupCallerName("321"), "Frank");
}

TEST_F(PhoneBookTest, AFileThatIsNotAPhoneBookGivesNothing) {
  // This text is no SQLite database, so the lookup must turn the read failure into an empty name
  // and not throw.
  home_.Write("My Recorder/PhoneBook.dat", "not a database");
  EXPECT_EQ(book_.Lookup("123"), "");
}

}  // namespace
}  // namespace kelvane::core
