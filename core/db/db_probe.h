#pragma once

#include <filesystem>

#include "core/db/db_settings.h"

namespace kelvane::platform {
class SecretBox;
}

namespace kelvane::core {

enum class DbProbeResult {
  kConnected,
  kFileMissing,    // mode 0: the file is not there
  kFileNotOpened,  // mode 0: the file is there but does not open
  kFailed,         // a server mode: no name given, or the login failed
};

// Connects once to the database that `settings` describe (passwords clear or
// protected), through a connection of its own that is closed before it
// returns; the shared connection is not touched. A server login gives up
// after the connector's login time-out. Blocks: run it off the
// user-interface thread.
DbProbeResult ProbeDatabase(const std::filesystem::path& app_dir, const DbSettings& settings,
                            const platform::SecretBox& secrets);

}  // namespace kelvane::core
