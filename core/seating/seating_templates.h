#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::core {

// The seating templates of Agents.dat (SeatingTempNameTable) and their seat
// rows (SeatingDetailTable): for each channel of a template, the line name,
// agent and comment that the line takes when the template is applied. Every
// call opens its own connection; database errors are caught.

struct SeatingTemplate {
  long long ID = 0;
  std::string TempName;
};

struct SeatRow {
  int Chan = 0;  // 1-based channel number
  std::string LineID;
  std::string AgentID;
  std::string AgentName;
  std::string Comment;

  friend bool operator==(const SeatRow&, const SeatRow&) = default;
};

// Every template by ID. Null when the file is missing or cannot be read.
std::optional<std::vector<SeatingTemplate>> LoadTemplates(const std::filesystem::path& file);
// Stores a template named `name` (the file is created when missing): its new
// ID, or -1 for an empty name or a database error. IDs are never reused.
long long AddTemplate(const std::filesystem::path& file, const std::string& name);
bool RenameTemplate(const std::filesystem::path& file, long long id, const std::string& name);
// The template and all its seat rows, in one transaction.
bool DeleteTemplate(const std::filesystem::path& file, long long id);

// The seat rows of template `id` by Chan. Null when the file is missing or
// cannot be read.
std::optional<std::vector<SeatRow>> LoadSeatRows(const std::filesystem::path& file, long long id);
// Adds an empty seat row for `chan`, or deletes the template's row of `chan`.
bool AddOrDeleteSeatRow(const std::filesystem::path& file, long long id, int chan, bool add);
// Empty seat rows for channels 1..`count`, in one transaction.
bool AddEmptySeatRows(const std::filesystem::path& file, long long id, int count);
// The line name, agent and comment of the template's row of `row.Chan`.
bool UpdateSeatRow(const std::filesystem::path& file, long long id, const SeatRow& row);

}  // namespace kelvane::core
