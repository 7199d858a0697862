// The agent and department tables of Agents.dat on real SQLite files.
#include "core/db/agent_table.h"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/db/department_table.h"
#include "core/db/small_databases.h"
#include "test_backends.h"

namespace kelvane::core::test {
namespace {

// The row ID stays 0 because the database assigns it on insert. A test that updates a row it did
// not read back has to set ID itself, as the tests for a missing file and a vanished row do.
AgentRecord Agent(std::string id, std::string name, long long depart, std::string comment = {}) {
  return {0, std::move(id), std::move(name), depart, "10.0.0.1", std::move(comment)};
}

// The conditions: agent id, name and note contain; department equals.
AgentSearch Where(std::optional<std::string> id, std::optional<std::string> name,
                  std::optional<std::string> note, std::optional<long long> depart) {
  // An argument of {} is an empty optional and leaves its condition out of the search. That
  // differs from a value such as -1 for the department, which is a condition of its own and
  // selects the agents without one.
  AgentSearch search;
  search.AgentIDContains = std::move(id);
  search.NameContains = std::move(name);
  search.CommentContains = std::move(note);
  search.DepartID = depart;
  return search;
}

// Keeps the order of the search result, so comparing the returned list checks the sorting as well
// as the selection.
std::vector<std::string> Names(const std::vector<AgentRecord>& agents) {
  std::vector<std::string> names;
  for (const AgentRecord& a : agents)
    names.push_back(a.AgentName);
  return names;
}

class AgentTableTest : public ::testing::Test {
 protected:
  // The rows go in by agent id, which is not the order a search returns, so a result in insertion
  // order would be noticed. The pairs "100%" and "1000", and "a_b" and "axb", differ in a
  // character that SQL LIKE treats as a wildcard. A failed ASSERT here leaves Fill() only; the
  // calling test goes on.
  void Fill() {
    for (const AgentRecord& a :
         {Agent("1001", "Zhang", 2, "vip"), Agent("1002", "Anna", 1),
          Agent("2001", "Bob", 1, "o'neil"), Agent("3001", "100%", 2), Agent("3002", "1000", 2),
          Agent("4001", "a_b", -1, "x"), Agent("4002", "axb", -1, "x")})
      ASSERT_EQ(InsertAgent(file_, a), AgentWrite::kDone) << a.AgentName;
  }

  // Declared before file_, whose initializer calls dir_.path(): members are initialized in the
  // order of their declaration. Agents.dat itself does not exist until a test inserts something or
  // creates the database.
  TempDir dir_{"kelvane-agents"};
  const std::filesystem::path file_ = dir_.path() / "Agents.dat";
};

// One search over the rows of Fill(), with the names it must give in exactly this order. The text
// in what also becomes part of the test's name.
struct SearchCase {
  const char* what;
  AgentSearch search;
  std::vector<std::string> names;
};

// Takes the file and Fill() from the plain fixture and adds GetParam() through WithParamInterface,
// so tests with and without parameters share one setup.
class AgentSearchTest : public AgentTableTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(AgentSearchTest, FindsWhatEveryTickedConditionAllows) {
  Fill();
  // The result is an optional: no value means the search failed, while an empty list means nothing
  // matched. The cases that expect {} still need a value here.
  const auto found = SearchAgents(file_, GetParam().search);
  ASSERT_TRUE(found);
  EXPECT_EQ(Names(*found), GetParam().names);
}

// Department -1 sorts first, then 1, then 2, with names ordered inside each. So agent id "100"
// matches 1001 and 1002 but gives Anna (department 1) before Zhang (department 2). "0%" must find
// only "100%"; taken as a wildcard it would match "1000" as well, and "_" would match every name.
// The backslash case expects no rows, and no failure either.
INSTANTIATE_TEST_SUITE_P(
    Conditions, AgentSearchTest,
    ::testing::Values(SearchCase{"none: all, by department then name",
                                 {},
                                 {"a_b", "axb", "Anna", "Bob", "100%", "1000", "Zhang"}},
                      SearchCase{"agent id", Where("100", {}, {}, {}), {"Anna", "Zhang"}},
                      SearchCase{
                          "name, without case", Where({}, "B", {}, {}), {"a_b", "axb", "Bob"}},
                      SearchCase{"comment with a quote", Where({}, {}, "o'n", {}), {"Bob"}},
                      SearchCase{"department", Where({}, {}, {}, 1), {"Anna", "Bob"}},
                      SearchCase{"no department", Where({}, {}, {}, -1), {"a_b", "axb"}},
                      SearchCase{"a literal percent", Where({}, "0%", {}, {}), {"100%"}},
                      SearchCase{"a literal underscore", Where({}, "_", {}, {}), {"a_b"}},
                      SearchCase{"a backslash", Where({}, "\\", {}, {}), {}},
                      SearchCase{"id and department", Where("300", {}, {}, 2), {"100%", "1000"}},
                      SearchCase{"name and comment", Where({}, "a", "x", {}), {"a_b", "axb"}},
                      SearchCase{"all four", Where("4", "a", "x", -1), {"a_b", "axb"}},
                      SearchCase{"nothing matches", Where("9", "a", {}, {}), {}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in a test name, so "id and
      // department" becomes id_and_department. Two descriptions that differ only in punctuation
      // would become the same name, which it rejects.
      std::string name;
      for (const char* c = info.param.what; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST_F(AgentTableTest, InsertCreatesTheFileAndUpdateKeepsTheRow) {
  // Nothing has created Agents.dat yet, so this insert has to make the file and its tables first.
  ASSERT_EQ(InsertAgent(file_, Agent("1", "Li", 3, "n")), AgentWrite::kDone);
  auto all = SearchAgents(file_, {});
  ASSERT_TRUE(all && all->size() == 1u);
  // A copy of the stored row, with the ID the database gave it. UpdateAgent needs that ID to find
  // the row; the check further down that it is unchanged shows the row was edited and not replaced
  // by a new one.
  AgentRecord li = all->front();
  EXPECT_EQ(li.AgentID, "1");
  EXPECT_EQ(li.DepartID, 3);
  EXPECT_EQ(li.IPAddress, "10.0.0.1");
  EXPECT_EQ(li.Comment, "n");
  li.AgentName = "Li Wei";
  li.DepartID = 4;
  ASSERT_EQ(UpdateAgent(file_, li), AgentWrite::kDone);
  all = SearchAgents(file_, {});
  ASSERT_TRUE(all && all->size() == 1u);
  EXPECT_EQ(all->front().ID, li.ID);
  EXPECT_EQ(all->front().AgentName, "Li Wei");
  EXPECT_EQ(all->front().DepartID, 4);
}

TEST_F(AgentTableTest, AnAgentIDHeldByAnotherAgentIsRefused) {
  ASSERT_EQ(InsertAgent(file_, Agent("1001", "Zhang", 1)), AgentWrite::kDone);
  ASSERT_EQ(InsertAgent(file_, Agent("1002", "Anna", 1)), AgentWrite::kDone);
  EXPECT_EQ(InsertAgent(file_, Agent("1001", "Other", 1)), AgentWrite::kDuplicateAgentID);
  auto all = SearchAgents(file_, {});
  ASSERT_TRUE(all && all->size() == 2u);
  // Both agents are in department 1, so the order by name puts Anna before Zhang although she was
  // inserted second.
  AgentRecord anna = (*all)[0];
  ASSERT_EQ(anna.AgentName, "Anna");
  anna.AgentID = "1001";
  EXPECT_EQ(UpdateAgent(file_, anna), AgentWrite::kDuplicateAgentID);
  anna.AgentID = "1002";  // its own number stays allowed
  anna.Comment = "kept";
  EXPECT_EQ(UpdateAgent(file_, anna), AgentWrite::kDone);
  // Agents without a number are not duplicates of each other.
  EXPECT_EQ(InsertAgent(file_, Agent("", "Nobody", 1)), AgentWrite::kDone);
  EXPECT_EQ(InsertAgent(file_, Agent("", "Somebody", 1)), AgentWrite::kDone);
  // A single hit shows that neither the refused insert nor the refused update left a second holder
  // of 1001 behind.
  all = SearchAgents(file_, Where("1001", {}, {}, {}));
  ASSERT_TRUE(all);
  EXPECT_EQ(Names(*all), std::vector<std::string>{"Zhang"});
}

TEST_F(AgentTableTest, DeleteCountsTheRowsItDeleted) {
  Fill();
  auto all = SearchAgents(file_, {});
  ASSERT_TRUE(all);
  // The last ID belongs to no row. It must not fail the call or be counted, so three IDs give 2.
  const std::vector<long long> ids = {(*all)[0].ID, (*all)[1].ID, 999999};
  EXPECT_EQ(DeleteAgents(file_, ids), 2);
  all = SearchAgents(file_, {});
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 5u);
  // The same IDs again: deleting nothing from an existing file is a count of 0, not the missing
  // value that stands for a failure.
  EXPECT_EQ(DeleteAgents(file_, ids), 0);
}

TEST_F(AgentTableTest, ChangesToAMissingFileFailAndCreateNothing) {
  AgentRecord a = Agent("1", "Li", 1);
  a.ID = 1;
  const long long ids[] = {1};
  EXPECT_EQ(UpdateAgent(file_, a), AgentWrite::kFailed);
  EXPECT_EQ(DeleteAgents(file_, ids), std::nullopt);
  EXPECT_FALSE(UpdateDepartment(file_, 1, "Sales", ""));
  EXPECT_FALSE(DeleteDepartment(file_, 1));
  EXPECT_EQ(SearchAgents(file_, {}), std::nullopt);
  EXPECT_EQ(LoadDepartments(file_), std::nullopt);
  // Checked after all the calls, since opening a SQLite file for writing can create it, and any
  // one of them could have left an empty file.
  EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(AgentTableTest, AnUpdateOfAVanishedRowFails) {
  // Creates the tables without rows, so the failures below come from the missing row and not from
  // a missing file.
  ASSERT_TRUE(EnsureAgentsDatabase(file_));
  AgentRecord a = Agent("1", "Li", 1);
  a.ID = 42;
  EXPECT_EQ(UpdateAgent(file_, a), AgentWrite::kFailed);
  EXPECT_FALSE(UpdateDepartment(file_, 42, "Sales", ""));
}

TEST_F(AgentTableTest, DepartmentIDsAreNeverReused) {
  ASSERT_TRUE(InsertDepartment(file_, "Sales", "first"));
  ASSERT_TRUE(InsertDepartment(file_, "Support", ""));
  auto departments = LoadDepartments(file_);
  ASSERT_TRUE(departments && departments->size() == 2u);
  // The department with the highest ID is the one to delete. A plain SQLite integer key continues
  // from the largest ID present, so "Service" would then get this number again, and agents still
  // holding it as DepartID would appear to belong to the new department.
  const long long support = (*departments)[1].ID;
  ASSERT_TRUE(DeleteDepartment(file_, support));
  ASSERT_TRUE(InsertDepartment(file_, "Service", ""));
  ASSERT_TRUE(UpdateDepartment(file_, (*departments)[0].ID, "Sales East", "renamed"));
  departments = LoadDepartments(file_);
  ASSERT_TRUE(departments && departments->size() == 2u);
  EXPECT_EQ((*departments)[0].DepartmentName, "Sales East");
  EXPECT_EQ((*departments)[0].Comment, "renamed");
  EXPECT_EQ((*departments)[1].DepartmentName, "Service");
  EXPECT_GT((*departments)[1].ID, support);
}

TEST(DepartmentLookupTest, TheFirstMatchOrNone) {
  // Two departments share a name, so the lookup by name has to settle for the first, 5. Names
  // compare with case. An unknown name gives -1, the same value agents without a department carry,
  // and -1 in turn gives an empty name.
  const std::vector<Department> list = {{5, "Sales", ""}, {7, "Sales", ""}, {9, "Support", ""}};
  EXPECT_EQ(DepartIDOfName(list, "Sales"), 5);
  EXPECT_EQ(DepartIDOfName(list, "sales"), -1);
  EXPECT_EQ(DepartIDOfName(list, ""), -1);
  EXPECT_EQ(DepartNameOfID(list, 9), "Support");
  EXPECT_EQ(DepartNameOfID(list, -1), "");
}

}  // namespace
}  // namespace kelvane::core::test
