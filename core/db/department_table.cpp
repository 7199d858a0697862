/*
 * Reads and changes the department rows of a SQLite file and translates between names and IDs in a
 * list already loaded. The database calls each open the file, run their statement and turn a
 * failure into null or false. The two lookups at the end touch no file: they scan the span they
 * are given, so they see only the list as the caller holds it.
 */
#include "core/db/department_table.h"

#include <exception>

#include <soci/soci.h>

#include "core/db/call_log_rows.h"
#include "core/db/small_databases.h"
#include "core/db/sqlite_file.h"

namespace kelvane::core {

std::optional<std::vector<Department>> LoadDepartments(const std::filesystem::path& file) {
  const auto db = OpenSqliteFile(file, nullptr, true);
  if (!db) return std::nullopt;
  try {
    std::vector<Department> departments;
    const soci::rowset<soci::row> rows = db->prepare
                                         << "select * from DepartNameTable order by ID asc";
    for (const soci::row& row : rows)
      departments.push_back(
          {RowInteger(row, "ID"), RowText(row, "DepartmentName"), RowText(row, "Comment")});
    return departments;
  } catch (const std::exception&) {
    // Rows read before the error are dropped, so a caller never takes part of the table for the
    // whole.
    return std::nullopt;
  }
}

bool InsertDepartment(const std::filesystem::path& file, std::string_view name,
                      std::string_view comment) {
  if (!EnsureAgentsDatabase(file)) return false;
  const auto db = OpenSqliteFile(file);
  if (!db) return false;
  try {
    // soci::use keeps a reference to a std::string, so the views are copied into locals that
    // outlive the statement.
    const std::string n(name);
    const std::string c(comment);
    *db << "insert into DepartNameTable (DepartmentName, Comment) values (:name, :comment)",
        soci::use(n), soci::use(c);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool UpdateDepartment(const std::filesystem::path& file, long long id, std::string_view name,
                      std::string_view comment) {
  const auto db = OpenSqliteFile(file);
  if (!db) return false;
  try {
    const std::string n(name);
    const std::string c(comment);
    soci::statement st = (db->prepare << "update DepartNameTable set DepartmentName = :name, "
                                         "Comment = :comment where ID = :id",
                          soci::use(n), soci::use(c), soci::use(id));
    st.execute(true);
    // SQLite counts a matched row even when its values stay the same, so saving unchanged text
    // returns true.
    return st.get_affected_rows() == 1;
  } catch (const std::exception&) {
    return false;
  }
}

bool DeleteDepartment(const std::filesystem::path& file, long long id) {
  const auto db = OpenSqliteFile(file);
  if (!db) return false;
  try {
    *db << "delete from DepartNameTable where ID = :id", soci::use(id);
    // Reached also when no row had this id, unlike in UpdateDepartment.
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

long long DepartIDOfName(std::span<const Department> departments, std::string_view name) {
  for (const Department& d : departments)
    if (d.DepartmentName == name) return d.ID;
  return -1;
}

std::string DepartNameOfID(std::span<const Department> departments, long long id) {
  for (const Department& d : departments)
    if (d.ID == id) return d.DepartmentName;
  return {};
}

}  // namespace kelvane::core
