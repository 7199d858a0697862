#pragma once

#include <filesystem>
#include <vector>

#include <soci/soci.h>

#include "core/db/call_log_rows.h"
#include "core/db/sqlite_file.h"
#include "core/model/call_log_info.h"

namespace kelvane::core::test {

// The call records of an SQLite call-record file, in the order they were
// stored; none when the file cannot be opened.
inline std::vector<ACallLogInfo> StoredCallLogs(const std::filesystem::path& file) {
  std::vector<ACallLogInfo> out;
  auto db = OpenSqliteFile(file);
  if (!db) return out;
  soci::rowset<soci::row> rows = db->prepare << "select * from CallLogTable order by ID";
  for (const soci::row& row : rows)
    out.push_back(CallLogFromRow(row));
  return out;
}

}  // namespace kelvane::core::test
