#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/call_log_db.h"
#include "core/model/call_log_info.h"
#include "temp_folder.h"

namespace soci {
class session;
}

namespace kelvane::core::test {

using TempDir = kelvane::test_support::TempFolder;

// Where the call-record suite keeps its records: the embedded file of a
// temporary home folder, or the MariaDB test server through ODBC.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::string Name() const = 0;
  // The [DB] settings that reach the store; the store starts empty.
  virtual DbSettings Settings() = 0;
  // A connection of its own (not the one under test).
  virtual std::unique_ptr<soci::session> Direct() = 0;
  // Takes the store away from under the connections of `db`: the server
  // drops the connection; the file store is pointed at another file (holding
  // one record) through `settings`.
  virtual void DropConnection(CallLogDb& db, DbSettings& settings) = 0;
  const std::filesystem::path& home() const { return home_.path(); }
  // The database under test on this store, reading `settings` at every call
  // (so that a test may change them), with its key in the home folder.
  std::unique_ptr<CallLogDb> OpenCallLogDb(const DbSettings& settings, DbLogSink log = nullptr);

 private:
  TempDir home_{"kelvane-coredb"};
};

std::unique_ptr<Backend> MakeSqliteBackend();
// Fails the current test (no skipping) when the server is not running.
std::unique_ptr<Backend> MakeMariaDbBackend();
// The store a parameterised test names: "SQLite", else the MariaDB server.
std::unique_ptr<Backend> MakeBackend(std::string_view name);

// The MariaDB test server's particulars, from the file its start script writes.
struct MariaDbServer {
  std::string port, database, user, password, dir;
};
bool ReadMariaDbServer(MariaDbServer* server);

// A record with every column set; `n` varies the texts and numbers.
ACallLogInfo SampleRecord(int n);

}  // namespace kelvane::core::test
