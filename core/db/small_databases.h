#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace soci {
class session;
}

namespace kelvane::core {

// The small databases of the System folder. Each Ensure routine creates its
// file with all its tables when the file is missing (all or nothing, see
// CreateSqliteDatabase) and leaves an existing file alone; true when the
// file now exists.
bool EnsureAgentsDatabase(const std::filesystem::path& file);  // Agents.dat
// Users.dat holds password hashes: created with mode 0600.
bool EnsureUsersDatabase(const std::filesystem::path& file);
bool EnsurePhoneBookDatabase(const std::filesystem::path& file);  // PhoneBook.dat

// AgentID and AgentName of every agent of Agents.dat, by AgentID; empty
// when the file is missing or cannot be read. A NULL field reads as ''.
struct AgentListEntry {
  std::string AgentID;
  std::string AgentName;
};
std::optional<std::vector<AgentListEntry>> ReadAgentList(const std::filesystem::path& file);

// GradeDetail.dat is made by other software; it is only ever read. Null when
// the file is missing or cannot be opened.
std::unique_ptr<soci::session> OpenGradeDetailDatabase(const std::filesystem::path& file);

}  // namespace kelvane::core
