#pragma once

#include <string>
#include <string_view>

#include "core/db/db_settings.h"

namespace kelvane::core {

// Seconds a login may take before the driver gives up, so that a dead server
// cannot block the caller for long.
inline constexpr int kLoginTimeoutSeconds = 5;

// An ODBC connection-string value in braces, inner '}' doubled, so that no
// value can add attributes to the string.
std::string BraceQuote(std::string_view value);

// The connection string of ConnMode 1 (a data source name) or 2 (SQL Server
// through FreeTDS), with the clear password given; empty when the settings
// lack the DSN (mode 1) or the server name (mode 2), or for another mode.
std::string ServerConnectionString(const DbSettings& settings, std::string_view clear_password);

}  // namespace kelvane::core
