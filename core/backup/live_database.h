#pragma once

#include <filesystem>

namespace kelvane::core {
class CallLogDb;
}

namespace kelvane::core::backup {

// Whether `file`, under any spelling (relative, "..", a symbolic link, a
// hard link), is the embedded file of the configured call-record database.
// Takes CallLogDbLock.
bool IsLiveDatabaseFile(CallLogDb& db, const std::filesystem::path& file);

// Whether two spellings name one file: the same file when both exist, else
// the same path once links and dots are resolved.
bool SameFilePath(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace kelvane::core::backup
