/*
 * Gives the tests interchangeable databases behind one Backend interface: an SQLite file in the
 * test's folder, or a database of its own on a running MariaDB server. The factories build a
 * backend, Settings describes its database, and OpenCallLogDb opens a CallLogDb that looks the
 * settings up by reference, so they must outlive it. Direct opens a second session beside that
 * object, for changes behind its back. DropConnection makes the object lose its database, by new
 * settings for SQLite and by ending the connection for MariaDB.
 */
#include "test_backends.h"

#include <cctype>
#include <fstream>

#include <gtest/gtest.h>
#include <soci/odbc/soci-odbc.h>
#include <soci/soci.h>
#include <stdlib.h>
#include <unistd.h>

#include "core/db/call_log_schema.h"
#include "core/db/connection_string.h"
#include "core/db/sqlite_file.h"
#include "platform/secrets.h"

namespace kelvane::core::test {

// Reads KEY=value lines. Only the first '=' splits, so a password may contain one; lines without
// it are skipped. A missing file reads as no lines and gives false, as does a missing port or
// user; the password and folder may be absent.
bool ReadMariaDbServer(MariaDbServer* server) {
  std::ifstream in(KELVANE_MARIADB_INFO);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "PORT") server->port = value;
    if (key == "USER") server->user = value;
    if (key == "PASSWORD") server->password = value;
    if (key == "DIR") server->dir = value;
  }
  return !server->port.empty() && !server->user.empty();
}

namespace {

class SqliteBackend : public Backend {
 public:
  // SQLite creates a missing file but not a missing folder, so this comes before any file is
  // opened.
  SqliteBackend() { std::filesystem::create_directories(home() / "System"); }
  std::string Name() const override { return "SQLite"; }
  DbSettings Settings() override { return DbSettings{}; }  // mode 0, System/CallLog.dat
  std::unique_ptr<soci::session> Direct() override {
    return OpenSqliteFile(home() / "System" / "CallLog.dat");
  }
  // Points the caller's settings at another file, which a short-lived CallLogDb first fills with
  // one record. This works only on the object given to OpenCallLogDb. If the insert fails, ASSERT
  // returns and the settings stay unchanged.
  void DropConnection(CallLogDb&, DbSettings& settings) override {
    DbSettings other;
    other.LocalAccess = false;
    other.UserAccessPath = (home() / "System" / "Other.dat").string();
    ASSERT_EQ(CallLogDb(home(), [&] { return other; }, platform::SecretBox(home() / "k"), {})
                  .InsertCallLog(SampleRecord(99)),
              0);
    settings = other;
  }
};

// The version without a database serves for creating and dropping it. Brace quoting keeps a ';' in
// a value from ending it.
std::string OdbcString(const MariaDbServer& s, bool with_database = true) {
  return "DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=" + s.port +
         (with_database ? ";DATABASE=" + BraceQuote(s.database) : std::string()) +
         ";UID=" + BraceQuote(s.user) + ";PWD=" + BraceQuote(s.password) + ";CHARSET=utf8mb4";
}

class MariaDbBackend : public Backend {
 public:
  explicit MariaDbBackend(MariaDbServer server) : server_(std::move(server)) {
    // A database of its own, so that cases run in parallel.
    // The temporary folder's random letters name the test's own database.
    const std::string folder = home().filename().string();
    // Takes what follows the last '-', or the whole folder name if there is none, as npos + 1 is
    // 0.
    server_.database = "kelvane_" + folder.substr(folder.rfind('-') + 1);
    // The name goes into the SQL unquoted, so anything but letters and digits becomes '_'.
    for (char& c : server_.database) {
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    {
      auto admin =
          std::make_unique<soci::session>(*soci::factory_odbc(), OdbcString(server_, false));
      *admin << "create database " + server_.database + " character set utf8mb4";
    }
    // A data source of our own, found through ODBCINI. Its name is new to
    // the process: the driver manager keeps what it read of a data source.
    const auto ini = home() / "odbc.ini";
    // The temporary stream closes at the end of the statement, so the file is complete before ODBC
    // reads it. User and password are left to Settings.
    std::ofstream(ini) << "[" << server_.database
                       << "]\nDriver=MariaDB Unicode\nSERVER=127.0.0.1\nPORT=" << server_.port
                       << "\nDATABASE=" << server_.database << "\n";
    ::setenv("ODBCINI", ini.c_str(), 1);
    auto db = Direct();
    for (const std::string& s : CallLogTableDdl(SqlDialect(SqlDialect::Kind::MySql)))
      *db << s;
  }
  // An exception leaving a destructor would end the test program, so a failed drop is ignored and
  // the database stays on the server.
  ~MariaDbBackend() override {
    try {
      auto admin =
          std::make_unique<soci::session>(*soci::factory_odbc(), OdbcString(server_, false));
      *admin << "drop database " + server_.database;
    } catch (const std::exception&) {
    }
  }
  std::string Name() const override { return "MariaDB"; }
  // Connects through the data source in odbc.ini, whereas Direct names the driver and server
  // itself.
  DbSettings Settings() override {
    DbSettings s;
    s.ConnMode = 1;
    s.ODBCDsn = server_.database;
    s.ODBCUser = server_.user;
    s.ODBCPass = server_.password;
    return s;
  }
  std::unique_ptr<soci::session> Direct() override {
    return std::make_unique<soci::session>(*soci::factory_odbc(), OdbcString(server_));
  }
  void DropConnection(CallLogDb& db, DbSettings&) override {
    long long id = 0;
    {
      // The id has to be read on the CallLogDb's own connection, under its lock. The lock is
      // released before another session kills that connection, which the CallLogDb still holds.
      std::lock_guard lock(db.CallLogDbLock);
      ASSERT_EQ(db.ConnectCallLogDB(), 0);
      db.Connection() << "select connection_id()", soci::into(id);
    }
    auto admin = Direct();
    *admin << "kill " + std::to_string(id);
  }

 private:
  MariaDbServer server_;
};

}  // namespace

std::unique_ptr<Backend> MakeSqliteBackend() {
  return std::make_unique<SqliteBackend>();
}

// Without a server the test fails rather than being skipped. Callers must check for null.
std::unique_ptr<Backend> MakeMariaDbBackend() {
  MariaDbServer server;
  if (!ReadMariaDbServer(&server)) {
    ADD_FAILURE() << "the MariaDB test server is not running (" << KELVANE_MARIADB_INFO << ")";
    return nullptr;
  }
  return std::make_unique<MariaDbBackend>(server);
}

// The texts hold quotes, a backslash, percent signs, Chinese characters and a note of over 600
// characters, to try quoting and field lengths. The same `n` always gives the same record: 99
// gives channel 4, 2026-03-01 and CallType 4.
ACallLogInfo SampleRecord(int n) {
  ACallLogInfo r;
  r.LineID = "Line '" + std::to_string(n) + "' \\ 100% \"front\"";
  r.Chan = n % 32 + 1;
  r.AgentID = std::string("A").append(std::to_string(n));
  r.AgentName = "张三 O'Brien";
  // The remainders keep day and second to one digit after the written 0.
  r.StartDate = "2026-03-0" + std::to_string(n % 9 + 1);
  r.StartTime = "10:00:0" + std::to_string(n % 10);
  r.DuringTime = "00:01:05";
  r.CallerID = "0755-1234" + std::to_string(n);
  r.DTMF = "12#*";
  r.WaveFilePath = "20260301/1_20260301_100000_I_" + std::to_string(n) + ".wav";
  r.CNote = std::string(600, 'n') + " 备注 ' \\ %";
  r.CallType = n % 5;
  r.Rings = 3;
  r.VIFlag = 1;
  r.BackUpFlag = 0;
  r.SeqID = "S-260301100000-" + std::to_string(1000 + n);
  r.VerID = 5;
  r.RingSecs = 12;
  r.MaxScore = 100;
  // 87.5 and 0.875 are exact in binary, so they can be compared for equality after a round trip.
  r.TestScore = 87.5;
  r.TestGrade = 0.875;
  return r;
}

// The lambda returns the caller's settings as they are at each call, which is how a later change
// reaches the open object.
std::unique_ptr<CallLogDb> Backend::OpenCallLogDb(const DbSettings& settings, DbLogSink log) {
  return std::make_unique<CallLogDb>(
      home(), [&settings] { return settings; }, platform::SecretBox(home() / "secret.key"),
      std::move(log));
}

// Any name other than "SQLite" gives MariaDB, and so possibly null.
std::unique_ptr<Backend> MakeBackend(std::string_view name) {
  return name == "SQLite" ? MakeSqliteBackend() : MakeMariaDbBackend();
}

}  // namespace kelvane::core::test
