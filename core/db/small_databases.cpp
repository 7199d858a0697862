/*
 * Creates the program's small SQLite databases when they are absent and reads from two of them.
 * Each Ensure routine pairs its own table list and file mode with the shared Ensure, which hands
 * both to CreateSqliteDatabase. The reading routines open their file read-only, and a failure to
 * open becomes a null result without the reason.
 */
#include "core/db/small_databases.h"

#include <array>
#include <string_view>

#include <soci/soci.h>

#include "core/db/sqlite_file.h"

namespace kelvane::core {
namespace {

// Names that were compared without case keep that rule (COLLATE NOCASE);
// counters are never reused (AUTOINCREMENT).
constexpr std::array<std::string_view, 4> kAgentsDdl = {
    "create table AgentTable (ID integer primary key autoincrement, AgentID text collate nocase, "
    "AgentName text collate nocase, DepartID integer, IPAddress text, Comment text)",
    "create table SeatingTempNameTable (ID integer primary key autoincrement, "
    "TempName text collate nocase, Comment text)",
    "create table SeatingDetailTable (ID integer primary key autoincrement, TempID integer, "
    "Chan integer, LineID text collate nocase, AgentID text collate nocase, "
    "AgentName text collate nocase, Comment text)",
    "create table DepartNameTable (ID integer primary key autoincrement, "
    "DepartmentName text collate nocase, Comment text)",
};

// With nocase and unique together, "Anna" and "ANNA" are the same user, and inserting the second
// one fails.
constexpr std::array<std::string_view, 1> kUsersDdl = {
    "create table UsersTable (ID integer primary key autoincrement, "
    "UserName text collate nocase unique, "
    "Pass text, Admin integer, ViewRight text, SearchRight text, PlayRight text, DelRight text, "
    "Comment text, SearchRight2 text, ReserveStr text)",
};

constexpr std::array<std::string_view, 1> kPhoneBookDdl = {
    "create table PhoneBookTable (UUID integer primary key autoincrement, "
    "PersonName text collate nocase, PhoneNum1 text, PhoneNum2 text, Comment text)",
};

// `mode` takes effect only on creation; a file that already exists keeps its permissions and its
// tables, so a changed table list does not reach it.
bool Ensure(const std::filesystem::path& file, std::span<const std::string_view> ddl,
            unsigned mode) {
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) return true;
  // A concurrent creation of the same file counts as success.
  return CreateSqliteDatabase(file, ddl, mode) || std::filesystem::exists(file, ec);
}

}  // namespace

bool EnsureAgentsDatabase(const std::filesystem::path& file) {
  return Ensure(file, kAgentsDdl, 0644);
}

bool EnsureUsersDatabase(const std::filesystem::path& file) {
  return Ensure(file, kUsersDdl, 0600);
}

bool EnsurePhoneBookDatabase(const std::filesystem::path& file) {
  return Ensure(file, kPhoneBookDdl, 0644);
}

std::optional<std::vector<AgentListEntry>> ReadAgentList(const std::filesystem::path& file) {
  const auto db = OpenSqliteFile(file, nullptr, true);
  if (!db) return std::nullopt;
  try {
    std::vector<AgentListEntry> agents;
    // Rows are fetched while the loop runs, so a read error can surface halfway; the catch covers
    // that too and the partial list is dropped.
    const soci::rowset<soci::row> rows =
        db->prepare << "select AgentID,AgentName from AgentTable order by AgentID asc";
    // Without the default argument, get throws on a NULL field, and one such agent would cost the
    // whole list.
    for (const soci::row& row : rows)
      agents.push_back(
          {row.get<std::string>(0, std::string()), row.get<std::string>(1, std::string())});
    return agents;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The caller owns the session. The header only declares soci::session, so code that destroys the
// pointer must include the SOCI header.
std::unique_ptr<soci::session> OpenGradeDetailDatabase(const std::filesystem::path& file) {
  return OpenSqliteFile(file, nullptr, true);
}

}  // namespace kelvane::core
