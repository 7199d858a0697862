#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::core {

// The departments of Agents.dat (DepartNameTable). Every call opens its own
// connection, as the agent calls do.

struct Department {
  long long ID = 0;
  std::string DepartmentName;
  std::string Comment;
};

// Every department by ID; null when the file is missing or cannot be read.
std::optional<std::vector<Department>> LoadDepartments(const std::filesystem::path& file);
// Stores a new department, creating the file when missing; false on failure.
bool InsertDepartment(const std::filesystem::path& file, std::string_view name,
                      std::string_view comment);
// Renames the department with `id`; false when the file or the row is
// missing or the database refused.
bool UpdateDepartment(const std::filesystem::path& file, long long id, std::string_view name,
                      std::string_view comment);
// Deletes the department with `id`; false when the file is missing or the
// database refused. The department's agents keep their DepartID.
bool DeleteDepartment(const std::filesystem::path& file, long long id);

// The ID of the first department named exactly `name`; -1 when none.
long long DepartIDOfName(std::span<const Department> departments, std::string_view name);
// The name of the first department with `id`; '' when none.
std::string DepartNameOfID(std::span<const Department> departments, long long id);

}  // namespace kelvane::core
