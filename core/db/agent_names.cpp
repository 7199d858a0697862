/*
 * Reads agent names and departments, each call over a connection of its own. The two differ on a
 * read error: the name list survives it as far as it got, while the department list is all or
 * nothing.
 */
#include "core/db/agent_names.h"

#include <exception>

#include <soci/soci.h>

#include "core/db/call_log_rows.h"
#include "core/db/sqlite_file.h"

namespace kelvane::core {

std::optional<std::vector<std::string>> ReadAgentNames(const std::filesystem::path& file,
                                                       long long depart_id) {
  const auto db = OpenSqliteFile(file, nullptr, true);
  if (!db) return std::nullopt;
  // Declared outside the try so that rows already collected outlive an exception. A query that
  // fails before its first row therefore gives an empty list, not null.
  std::vector<std::string> names;
  try {
    soci::rowset<soci::row> rows =
        depart_id == -1 ? (db->prepare << "select AgentName from AgentTable order by AgentName asc")
                        : (db->prepare << "select AgentName from AgentTable where DepartID = :id "
                                          "order by AgentName asc",
                           soci::use(depart_id));
    for (const soci::row& row : rows)
      names.push_back(RowTextAt(row, 0));
  } catch (const std::exception&) {
    // The names read so far are kept.
  }
  return names;
}

std::optional<std::vector<DepartmentEntry>> ReadDepartmentList(const std::filesystem::path& file) {
  const auto db = OpenSqliteFile(file, nullptr, true);
  if (!db) return std::nullopt;
  try {
    // Lives inside the try, so an exception discards the partly filled list.
    std::vector<DepartmentEntry> departments;
    const soci::rowset<soci::row> rows =
        db->prepare << "select ID,DepartmentName from DepartNameTable order by ID asc";
    for (const soci::row& row : rows)
      departments.push_back({RowIntegerAt(row, 0), RowTextAt(row, 1)});
    return departments;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace kelvane::core
