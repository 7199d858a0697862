#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::core {

// Read-only lists of Agents.dat for choosing agents by name.

// The AgentName of every agent, or of those whose DepartID is `depart_id`
// (-1: every agent), by AgentName. Null when the file is missing or cannot
// be opened; a failure while reading keeps the names read so far.
std::optional<std::vector<std::string>> ReadAgentNames(const std::filesystem::path& file,
                                                       long long depart_id);

struct DepartmentEntry {
  long long ID = 0;
  std::string DepartmentName;
};
// Every department of DepartNameTable by ID; null when the file is missing
// or cannot be read.
std::optional<std::vector<DepartmentEntry>> ReadDepartmentList(const std::filesystem::path& file);

}  // namespace kelvane::core
