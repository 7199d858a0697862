#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::core {

// The agents of Agents.dat (AgentTable). Every call opens its own
// connection, so other threads may read the file while one writes (WAL).

struct AgentRecord {
  long long ID = 0;  // the table's counter; 0 for an agent not yet stored
  std::string AgentID;
  std::string AgentName;
  long long DepartID = -1;  // -1: no department
  std::string IPAddress;
  std::string Comment;
};

// The conditions of a search; an absent one is not applied. The texts match
// when the column contains them, a '%' or '_' in them meaning itself.
struct AgentSearch {
  std::optional<std::string> AgentIDContains;
  std::optional<std::string> NameContains;
  std::optional<std::string> CommentContains;
  std::optional<long long> DepartID;
};

// The agents that meet every condition, by DepartID, then AgentName. Null
// when the file is missing or cannot be read.
std::optional<std::vector<AgentRecord>> SearchAgents(const std::filesystem::path& file,
                                                     const AgentSearch& search);

// The AgentName of every agent, or of those whose DepartID is `depart_id`
// (-1: every agent), by AgentName. Null when the file is missing or cannot
// be opened; a failure while reading keeps the names read so far.
std::optional<std::vector<std::string>> AgentNamesByName(const std::filesystem::path& file,
                                                         long long depart_id);

enum class AgentWrite {
  kDone,
  kFailed,            // the file is missing (update) or the database refused the change
  kDuplicateAgentID,  // another agent holds the non-empty AgentID; nothing written
};

// Stores `agent` as a new row (its ID is ignored), creating the file when
// missing.
AgentWrite InsertAgent(const std::filesystem::path& file, const AgentRecord& agent);
// Rewrites the row with agent.ID; kFailed when the file or the row is missing.
AgentWrite UpdateAgent(const std::filesystem::path& file, const AgentRecord& agent);
// Deletes the rows with these IDs in one transaction: the number of rows
// deleted, or null (nothing deleted) when the file is missing or the
// database refused.
std::optional<int> DeleteAgents(const std::filesystem::path& file, std::span<const long long> ids);

}  // namespace kelvane::core
