/*
 * Pins the text the database layer works out before it contacts a server: limited queries for each
 * SQL dialect, the choice of dialect, connection strings and the path of the call log file. Inputs
 * are plain settings and results are compared directly, so no database is needed. Two of the tests
 * change one settings object step by step, so their checks depend on the order in which they
 * stand.
 */
#include <gtest/gtest.h>

#include "core/db/call_log_db.h"
#include "core/db/connection_string.h"
#include "core/db/sql_dialect.h"

namespace kelvane::core::test {
namespace {

using Kind = SqlDialect::Kind;

TEST(SqlDialectTest, JoinsAndLimitsPerDatabase) {
  struct Case {
    Kind kind;
    const char* joined;
    const char* limited;
    const char* paged;
  };
  const Case cases[] = {
      {Kind::SQLite, "(StartDate || StartTime)", "select * from T limit 5",
       "select * from T limit 5 offset 10"},
      {Kind::MySql, "CONCAT(StartDate,StartTime)", "select * from T limit 5",
       "select * from T limit 5 offset 10"},
      {Kind::SqlServer, "(StartDate + StartTime)", "select top 5 * from T",
       "select * from T offset 10 rows fetch next 5 rows only"},
      {Kind::Oracle, "(StartDate || StartTime)", "select * from T fetch first 5 rows only",
       "select * from T offset 10 rows fetch first 5 rows only"},
      {Kind::PostgreSql, "(StartDate || StartTime)", "select * from T limit 5",
       "select * from T limit 5 offset 10"},
  };
  for (const Case& c : cases) {
    const SqlDialect d(c.kind);
    EXPECT_EQ(d.StartDateTime(), c.joined);
    // The text is passed without its leading "select" because SQL Server needs "top 5" directly
    // after that word.
    EXPECT_EQ(d.LimitedSelect("* from T", 5), c.limited);
    // The third argument is the number of rows to skip. SQL Server changes form here, since top
    // cannot skip rows.
    EXPECT_EQ(d.LimitedSelect("* from T", 5, 10), c.paged);
  }
}

TEST(SqlDialectTest, ChosenByFlagsThenByTheServerName) {
  DbSettings s;
  s.ConnMode = 1;
  EXPECT_EQ(DialectForServer(s, "MariaDB").kind(), Kind::MySql);
  EXPECT_EQ(DialectForServer(s, "Microsoft SQL Server").kind(), Kind::SqlServer);
  EXPECT_EQ(DialectForServer(s, "PostgreSQL").kind(), Kind::PostgreSql);
  EXPECT_EQ(DialectForServer(s, "Oracle").kind(), Kind::Oracle);
  // An unknown server name falls back to SQL Server.
  EXPECT_EQ(DialectForServer(s, "SomethingElse").kind(), Kind::SqlServer);
  s.ODBCIsOracle = true;
  EXPECT_EQ(DialectForServer(s, "MySQL").kind(), Kind::Oracle);
  // The Oracle flag is still set, so this also shows that the MySQL flag wins when both are on.
  s.ODBCIsMySql = true;
  EXPECT_EQ(DialectForServer(s, "Oracle").kind(), Kind::MySql);
  s.ConnMode = 2;  // the flags belong to ODBC data sources only
  EXPECT_EQ(DialectForServer(s, "Microsoft SQL Server").kind(), Kind::SqlServer);
}

TEST(ConnectionStringTest, EveryValueIsBraceQuoted) {
  // Inside the braces only a closing brace is doubled; semicolons, equals signs and opening braces
  // stay as they are.
  EXPECT_EQ(BraceQuote("a;b}c{d=e"), "{a;b}}c{d=e}");
  DbSettings s;
  s.ConnMode = 1;
  s.ODBCUser = "u";
  EXPECT_EQ(ServerConnectionString(s, "pw"), "");  // a user but no DSN
  // Quoting has to keep ";DRIVER=x" inside the DSN value; unquoted, it would start a key of its
  // own.
  s.ODBCDsn = "calls;DRIVER=x";
  EXPECT_EQ(ServerConnectionString(s, "p}w;"),
            "DSN={calls;DRIVER=x};UID={u};PWD={p}}w;};CONN_TIMEOUT=" +
                std::to_string(kLoginTimeoutSeconds));
  // The ODBC values from above are still set, so the empty result shows that mode 2 does not fall
  // back on them.
  s.ConnMode = 2;
  EXPECT_EQ(ServerConnectionString(s, "p"), "");  // no server name
  s.SqlSrvName = "db\\inst";
  s.SqlSrvDBName = "Rec";
  s.SqlSrvUser = "sa";
  EXPECT_EQ(ServerConnectionString(s, "p"),
            "DRIVER={FreeTDS};SERVER={db\\inst};DATABASE={Rec};UID={sa};PWD={p};"
            "ClientCharset=UTF-8");
  s.ConnMode = 0;
  EXPECT_EQ(ServerConnectionString(s, "p"), "");
}

TEST(CallLogDbPathTest, ResolvesAgainstTheHomeFolder) {
  struct Case {
    bool local;
    const char* user_path;
    const char* expected;
  };
  // Relative paths start at the home folder, so "../Shared" from /opt/Prog/Rec leads to
  // /opt/Prog/Shared. Backslashes count as separators, and one in front of ".." does not make the
  // path absolute. Local access ignores the user path altogether.
  const Case cases[] = {
      {true, "../x/CallLog.dat", "/opt/Prog/Rec/System/CallLog.dat"},
      {false, "..\\Shared\\CallLog.dat", "/opt/Prog/Shared/CallLog.dat"},
      {false, "../Shared/CallLog.dat", "/opt/Prog/Shared/CallLog.dat"},
      {false, "\\..\\Shared\\CallLog.dat", "/opt/Prog/Shared/CallLog.dat"},
      {false, ".\\..\\Shared\\CallLog.dat", "/opt/Prog/Shared/CallLog.dat"},
      {false, ".\\Data\\CallLog.dat", "/opt/Prog/Rec/Data/CallLog.dat"},
      {false, "./Data/CallLog.dat", "/opt/Prog/Rec/Data/CallLog.dat"},
      {false, "/srv/calls/CallLog.dat", "/srv/calls/CallLog.dat"},
      {false, "", ""},
  };
  for (const Case& c : cases) {
    DbSettings s;
    s.LocalAccess = c.local;
    s.UserAccessPath = c.user_path;
    EXPECT_EQ(ResolveCallLogDbPath("/opt/Prog/Rec", s).string(), c.expected) << c.user_path;
    // A trailing slash on the home folder must not change the result.
    EXPECT_EQ(ResolveCallLogDbPath("/opt/Prog/Rec/", s).string(), c.expected) << c.user_path;
  }
}

}  // namespace
}  // namespace kelvane::core::test
