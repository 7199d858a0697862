#pragma once

#include <functional>
#include <string_view>

#include "core/config/settings.h"

namespace kelvane::core {

// The [DB] settings of system.ini. Passwords may be clear or protected
// ("enc1:..."); the database layer unprotects them only to connect.
using DbSettings = ADBInfo;

// Where the database layer writes its log lines (level 1..4, as LogMessage).
using DbLogSink = std::function<void(int level, std::string_view text)>;

}  // namespace kelvane::core
