#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace soci {
class session;
}

namespace kelvane::core {

// The database files of the system (CallLog.dat, Agents.dat, Users.dat,
// PhoneBook.dat, exports and backups) are SQLite files in WAL mode; every
// connection waits up to this long for another one's lock.
inline constexpr int kSqliteBusyTimeoutSeconds = 5;

// Opens an existing file; never creates one. Null, with the reason in
// `error`, when the file is missing or cannot be opened.
std::unique_ptr<soci::session> OpenSqliteFile(const std::filesystem::path& file,
                                              std::string* error = nullptr, bool read_only = false);

// Creates a new database at `file`: the statements of `ddl` run in order,
// then `fill` (when given) inside one transaction; a `fill` that returns
// false abandons the creation. The file is built under a unique name beside
// `file` and linked into place only when complete, so a half-written
// database never stands under the target name and an existing file is never
// replaced. False when `file` exists or any step fails; nothing is left
// behind then. `mode` is the new file's permission (0600 for files that hold
// password hashes).
bool CreateSqliteDatabase(const std::filesystem::path& file, std::span<const std::string_view> ddl,
                          unsigned mode = 0644,
                          const std::function<bool(soci::session&)>& fill = {},
                          std::string* error = nullptr);

// Compacts a database in place (VACUUM, which is atomic). Fails at once,
// leaving the file as it was, when the file is missing or any other
// connection has it open.
bool CompactSqliteDatabase(const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace kelvane::core
