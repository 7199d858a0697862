/*
 * Builds the text from which an ODBC driver manager opens a server database. The names, user and
 * password all pass through BraceQuote before they are joined in, while the timeout is a constant
 * and needs no quoting.
 */
#include "core/db/connection_string.h"

namespace kelvane::core {

std::string BraceQuote(std::string_view value) {
  std::string out = "{";
  for (char c : value) {
    out += c;
    // A lone closing brace would end the value, so it goes out twice: a}b becomes {a}}b}.
    if (c == '}') out += '}';
  }
  out += '}';
  return out;
}

std::string ServerConnectionString(const DbSettings& settings, std::string_view clear_password) {
  const std::string timeout = std::to_string(kLoginTimeoutSeconds);
  if (settings.ConnMode == 1) {
    if (settings.ODBCDsn.empty()) return {};
    // CONN_TIMEOUT is the MariaDB/MySQL connector's login time-out; other
    // drivers ignore attributes they do not know.
    return "DSN=" + BraceQuote(settings.ODBCDsn) + ";UID=" + BraceQuote(settings.ODBCUser) +
           ";PWD=" + BraceQuote(clear_password) + ";CONN_TIMEOUT=" + timeout;
  }
  if (settings.ConnMode == 2) {
    if (settings.SqlSrvName.empty()) return {};
    return "DRIVER={FreeTDS};SERVER=" + BraceQuote(settings.SqlSrvName) +
           ";DATABASE=" + BraceQuote(settings.SqlSrvDBName) +
           ";UID=" + BraceQuote(settings.SqlSrvUser) + ";PWD=" + BraceQuote(clear_password) +
           ";ClientCharset=UTF-8";
  }
  return {};
}

}  // namespace kelvane::core
