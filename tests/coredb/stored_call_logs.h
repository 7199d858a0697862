#pragma once

#include <filesystem>
#include <vector>

#include "core/db/call_log_rows.h"
#include "core/db/sqlite_file.h"
#include "core/model/call_log_info.h"

namespace kelvane::core::test {

// The call records of an SQLite call-record file, in the order they were
// stored; none when the file cannot be opened.
inline std::vector<ACallLogInfo> StoredCallLogs(const std::filesystem::path& file) {
  auto db = OpenSqliteFile(file);
  if (!db) return {};
  return SelectAllCallLogs(*db);
}

}  // namespace kelvane::core::test
