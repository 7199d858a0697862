/*
 * Tries database settings out by making a CallLogDb of its own and turning the outcome into a
 * DbProbeResult. The file or server name is checked first, so a connect is attempted only when one
 * is there.
 */
#include "core/db/db_probe.h"

#include <mutex>
#include <system_error>

#include "core/config/time_texts.h"
#include "core/db/call_log_db.h"

namespace kelvane::core {

DbProbeResult ProbeDatabase(const std::filesystem::path& app_dir, const DbSettings& settings,
                            const platform::SecretBox& secrets) {
  const bool server = settings.ConnMode == 1 || settings.ConnMode == 2;
  if (!server) {
    // With an error code exists() does not throw; a path that cannot be examined counts as
    // missing.
    std::error_code ec;
    if (!std::filesystem::exists(ResolveCallLogDbPath(app_dir, settings), ec))
      return DbProbeResult::kFileMissing;
  } else if (TrimText(settings.ConnMode == 1 ? settings.ODBCDsn : settings.SqlSrvName).empty()) {
    return DbProbeResult::kFailed;
  }
  CallLogDb db(
      app_dir, [settings] { return settings; }, secrets, [](int, std::string_view) {});
  std::lock_guard lock(db.CallLogDbLock);
  if (db.ConnectCallLogDB() == 0) return DbProbeResult::kConnected;
  return server ? DbProbeResult::kFailed : DbProbeResult::kFileNotOpened;
}

}  // namespace kelvane::core
