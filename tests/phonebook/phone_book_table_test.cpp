// The contacts of PhoneBook.dat: search, insert, update and delete, and the
// caller-name lookup that reads the same file.
#include "core/db/phone_book_table.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/db/phone_book.h"
#include "temp_folder.h"

namespace kelvane::core {
namespace {

namespace fs = std::filesystem;

class PhoneBookTableTest : public ::testing::Test {
 protected:
  // The rows are chosen for the searches: a lower-case name, numbers in one column or both, and a
  // comment with % and _. The first insert also creates the file. A failed ASSERT_TRUE leaves only
  // this helper, and the calling test runs on.
  void Seed() {
    for (const Contact& c :
         {Contact{0, "Zoe", "5550001", "", "office"}, Contact{0, "adam", "", "5550002", ""},
          Contact{0, "Bea", "7770003", "5550003", "100%_sure"},
          Contact{0, "Carl", "8880004", "", ""}})
      ASSERT_TRUE(InsertContact(book_, c));
  }
  std::vector<std::string> Names(const ContactSearch& search) {
    std::vector<std::string> names;
    const auto found = SearchContacts(book_, search);
    EXPECT_TRUE(found);
    if (found)
      for (const Contact& c : *found)
        names.push_back(c.PersonName);
    return names;
  }

  test_support::TempFolder folder_{"phonebook"};
  fs::path book_ = folder_ / "PhoneBook.dat";
};

// The search holds name, number and comment in that order. An unset field sets no condition,
// whereas an empty comment is a condition of its own and selects the contacts that have one.
struct SearchCase {
  const char* what;
  ContactSearch search;
  std::vector<std::string> names;
};

TEST_F(PhoneBookTableTest, SearchesJoinTheirConditions) {
  Seed();
  const std::vector<SearchCase> cases = {
      {"all, by name without case", {}, {"adam", "Bea", "Carl", "Zoe"}},
      {"number in the first column", {{}, "0001", {}}, {"Zoe"}},
      {"number in the second column", {{}, "0002", {}}, {"adam"}},
      {"number in either column", {{}, "555", {}}, {"adam", "Bea", "Zoe"}},
      {"name and number", {"e", "555", {}}, {"Bea", "Zoe"}},
      {"name without case", {"ADA", {}, {}}, {"adam"}},
      {"wildcards mean themselves", {{}, {}, "0%_"}, {"Bea"}},
      {"an empty comment: those with one", {{}, {}, ""}, {"Bea", "Zoe"}},
      {"nothing matches", {"Q", {}, {}}, {}},
  };
  for (const SearchCase& c : cases)
    EXPECT_EQ(Names(c.search), c.names) << c.what;
}

TEST_F(PhoneBookTableTest, ChangesReachTheCallerLookup) {
  // One lookup object is kept through the whole test, so each answer shows whether it follows
  // changes made to the file after it was created.
  PhoneBookCache lookup(book_);
  EXPECT_FALSE(SearchContacts(book_, {}));  // no file yet
  // An update of a missing file writes nothing and says so.
  EXPECT_FALSE(UpdateContact(book_, {1, "Nobody", "1", "", ""}));
  EXPECT_FALSE(fs::exists(book_));
  Seed();
  EXPECT_EQ(lookup.Lookup("5550001"), "Zoe");
  auto all = SearchContacts(book_, {});
  ASSERT_TRUE(all && all->size() == 4u);
  // Results are sorted by name without case, so the last is Zoe and the first is adam.
  Contact zoe = all->back();
  zoe.PersonName = "Zoe Q";
  zoe.PhoneNum1 = "6660001";
  ASSERT_TRUE(UpdateContact(book_, zoe));
  EXPECT_EQ(lookup.Lookup("5550001"), "");
  EXPECT_EQ(lookup.Lookup("6660001"), "Zoe Q");
  // A row deleted meanwhile is not updated.
  const std::vector<long long> gone = {zoe.UUID, (*all)[0].UUID, 999};
  EXPECT_EQ(DeleteContacts(book_, gone), 2);
  // The update must not insert the deleted contact again, which the lookup and the remaining names
  // confirm.
  EXPECT_FALSE(UpdateContact(book_, zoe));
  EXPECT_EQ(lookup.Lookup("6660001"), "");
  EXPECT_EQ(Names({}), (std::vector<std::string>{"Bea", "Carl"}));
}

}  // namespace
}  // namespace kelvane::core
