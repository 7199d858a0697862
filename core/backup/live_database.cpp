#include "core/backup/live_database.h"

#include <mutex>
#include <system_error>

#include "core/db/call_log_db.h"

namespace kelvane::core::backup {

namespace fs = std::filesystem;

bool SameFilePath(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec) && !ec) return true;
  std::error_code ec_a;
  std::error_code ec_b;
  const fs::path real_a = fs::weakly_canonical(a, ec_a);
  const fs::path real_b = fs::weakly_canonical(b, ec_b);
  return !ec_a && !ec_b && real_a == real_b;
}

bool IsLiveDatabaseFile(CallLogDb& db, const fs::path& file) {
  std::lock_guard lock(db.CallLogDbLock);
  // A server database has no file; an embedded one that is missing cannot be
  // reached, and its path is compared all the same.
  if (db.ConnectCallLogDB() == 0 && db.Dialect().kind() != SqlDialect::Kind::SQLite) return false;
  return SameFilePath(file, db.CallLogDbPath());
}

}  // namespace kelvane::core::backup
