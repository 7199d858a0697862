#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kelvane::core {

// The [DB] settings of system.ini that the call-record database uses.
struct DbSettings {
  std::int32_t ConnMode = 0;  // 0 embedded file, 1 ODBC data source, 2 SQL Server
  std::string ODBCDsn;
  std::string ODBCUser;
  std::string ODBCPass;  // clear, or protected ("enc1:...")
  bool ODBCIsMySql = false;
  bool ODBCIsOracle = false;
  bool LocalAccess = true;
  std::string UserAccessPath;
  std::string SqlSrvName;
  std::string SqlSrvDBName;
  std::string SqlSrvUser;
  std::string SqlSrvPass;  // clear, or protected ("enc1:...")
};

// Where the database layer writes its log lines (level 1..4, as LogMessage).
using DbLogSink = std::function<void(int level, std::string_view text)>;

inline constexpr int kDbLogError = 4;

}  // namespace kelvane::core
