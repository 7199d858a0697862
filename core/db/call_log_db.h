#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/call_log_file.h"
#include "core/db/db_settings.h"
#include "core/db/sql_dialect.h"
#include "core/model/call_log_info.h"
#include "core/model/channel_table.h"
#include "platform/secrets.h"

namespace soci {
class session;
}

namespace kelvane::core {

// The call-record database of [DB] ConnMode: the embedded SQLite file (mode
// 0, CallLogDbPath), an ODBC data source (1) or SQL Server through FreeTDS
// (2). Owns the shared connection that every reader of CallLogTable uses.
// No routine throws; results are 0 done, -1 not, unless stated.
class CallLogDb {
 public:
  using SettingsSource = std::function<DbSettings()>;

  // `app_dir` is the home folder; `settings` gives the current [DB] settings
  // at every call; stored passwords are unprotected with a copy of `secrets`.
  CallLogDb(std::filesystem::path app_dir, SettingsSource settings,
            const platform::SecretBox& secrets, DbLogSink log);
  ~CallLogDb();
  CallLogDb(const CallLogDb&) = delete;
  CallLogDb& operator=(const CallLogDb&) = delete;

  // Held by every user of the shared connection, on any thread, from its
  // ConnectCallLogDB call to the end of its statement or walk. Taken after
  // any lock of the web subsystem, never before.
  std::mutex CallLogDbLock;

  // The file of mode 0: System/CallLog.dat with LocalAccess, else
  // UserAccessPath with its leading "../", "/../", "./../" or "./" resolved
  // against the home folder ('\' read as '/').
  std::filesystem::path CallLogDbPath() const;

  // Makes the shared connection ready for the configured database: in mode
  // 0 it points at CallLogDbPath (-1 when that file is missing; it is not
  // created here); in the server modes an open connection is probed with a
  // statement that touches no row and reopened when the probe fails. The
  // caller holds CallLogDbLock.
  int ConnectCallLogDB();
  // The shared connection and its dialect, after ConnectCallLogDB gave 0,
  // under CallLogDbLock.
  soci::session& Connection();
  SqlDialect Dialect() const;

  // A second connection to the same database for readers that must not
  // wait for the recorder's inserts nor hold them up (the web's searches):
  // the rules of ConnectCallLogDB, under its own lock CallLogReadLock.
  // SQLite readers do not block its writers (WAL).
  std::mutex CallLogReadLock;
  int ConnectReadDB();
  soci::session& ReadConnection();
  SqlDialect ReadDialect() const;

  // Stores a new row in the configured database (mode 0: creates the file
  // when missing). A failure is described at level 4 with the record's wave
  // file path: in the log, or only in `failure` when that is given, so that
  // the caller can keep the record before it reports it.
  int InsertCallLog(const ACallLogInfo& record, std::vector<std::string>* failure = nullptr);
  // Stores the records in one transaction, all or none. Nothing is logged
  // about the records (a failed connection is logged as InsertCallLog logs
  // it, or only given to `failure`): the caller reports them, or inserts
  // them one by one.
  int InsertCallLogs(std::span<const ACallLogInfo> records,
                     std::vector<std::string>* failure = nullptr);
  // Stores the records that are not in the database yet (the same SeqID,
  // Chan, StartDate, StartTime and WaveFilePath: InsertNewCallLogRows) in one
  // transaction, reported as InsertCallLogs reports. How many were stored, or
  // -1 (none then).
  long long InsertNewCallLogs(std::span<const ACallLogInfo> records,
                              std::vector<std::string>* failure = nullptr);
  // As InsertCallLog, but done without a new row when a row with the
  // record's SeqID is there already: a record whose earlier insert had an
  // unknown outcome is never stored twice.
  int InsertCallLogOnce(const ACallLogInfo& record, std::vector<std::string>* failure = nullptr);
  int DeleteCallLog(int id);
  int UpdateCallLogNote(int id, std::string_view note);
  int UpdateCallLogNoteBySeqId(std::string_view seq_id, std::string_view note);
  // BackUpFlag (backup_flag) or VIFlag set to `value` in the row `id` or in
  // every row.
  int SetCallLogFlags(bool all_rows, int id, bool backup_flag, int value);
  // Rows, leaving out CallType 2 unless `include_missed` and BackUpFlag 1
  // unless `include_backed_up`. Mode 0: -1 when the file is missing; server
  // modes: 0 when the server cannot be reached.
  int CountCallLogs(bool include_missed, bool include_backed_up);

  // Server modes only: copies LineID, AgentID, AgentName and Comment of each
  // LineProTable row into the line properties of channel Chan - 1 (rows
  // outside 0 .. ChannelCount-1 are skipped), under `channel_table_lock`,
  // which is never held during the query.
  int LoadLineProTable(ChannelTableData& table, std::mutex& channel_table_lock);

  // The file connections (InsertCallLogAccess, SaveCallLogUpsert, ...).
  CallLogFiles& Files() { return files_; }

  // Drops every connection (before CallLog.dat is compacted).
  void Close();

  // The home folder it was made with.
  const std::filesystem::path& AppDir() const { return app_dir_; }
  // Logs failure lines (from an insert's `failure`) at level 4.
  void LogFailure(std::span<const std::string> lines) const;

 private:
  struct Shared;
  bool ConnectServer(const DbSettings& settings, std::string* error);
  bool ConnectServerWith(Shared& connection, const DbSettings& settings, std::string* error);
  int ConnectWith(Shared& connection);
  bool ProbeWith(Shared& connection, std::string* error);
  static void CloseConnection(Shared& connection);
  static std::string ScrubWith(const Shared& connection, std::string text);
  // The server connection for an insert, probed and reopened as needed, the
  // failures added to `failure`; false when there is none. Under
  // CallLogDbLock.
  bool ServerForInsert(const DbSettings& settings, std::vector<std::string>& failure);
  int InsertWith(const ACallLogInfo& record, std::vector<std::string>* failure, bool once);
  // Runs `insert` on the server connection under CallLogDbLock: its result,
  // or -1 when there is no connection (reported as InsertCallLogs reports)
  // or it threw.
  long long InsertOnServer(const DbSettings& settings, std::vector<std::string>* failure,
                           const std::function<long long(soci::session&, SqlDialect)>& insert);
  // The lines into `failure` when given, else into the log.
  void Report(std::vector<std::string>& lines, std::vector<std::string>* failure) const;
  bool Probe(std::string* error);
  void CloseShared();
  std::string Scrub(std::string text) const;
  void Log(std::string_view text) const;

  const std::filesystem::path app_dir_;
  const SettingsSource settings_;
  platform::SecretBox secrets_;
  const DbLogSink log_;
  CallLogFiles files_;
  std::unique_ptr<Shared> shared_;  // under CallLogDbLock
  std::unique_ptr<Shared> read_;    // under CallLogReadLock
};

// CallLogDbPath's rules, for a given home folder and settings.
std::filesystem::path ResolveCallLogDbPath(const std::filesystem::path& app_dir,
                                           const DbSettings& settings);

}  // namespace kelvane::core
