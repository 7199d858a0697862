/*
 * Stores and edits call log rows in a SQLite file or on an ODBC server, chosen per call from the
 * current settings: ConnMode 1 or 2 means the server, any other value the file. The file edits go
 * to files_ with the resolved path. The server edits share one connection under CallLogDbLock,
 * checked and reopened as needed. A second connection, read_, has CallLogReadLock as its guard.
 * The connect methods take no lock themselves, so it must be held from the connect to the end of
 * the statement.
 */
#include "core/db/call_log_db.h"

#include <vector>

#include <soci/odbc/soci-odbc.h>
#include <soci/soci.h>
#include <sys/stat.h>

#include "call_log_rows.h"
#include "core/config/logs.h"
#include "core/db/connection_string.h"
#include "core/db/sqlite_file.h"

namespace kelvane::core {

// One connection together with what tells whether it may be reused: the file's path and identity
// in mode 0, the settings key in the server modes.
struct CallLogDb::Shared {
  std::unique_ptr<soci::session> db;
  SqlDialect dialect{SqlDialect::Kind::SQLite};
  int mode = 0;
  std::string settings_key;    // server modes: the settings it was opened with
  std::string clear_password;  // to scrub driver texts
  std::filesystem::path file;  // mode 0
  // Device and inode reveal a file that was replaced under an unchanged path.
  dev_t dev = 0;
  ino_t ino = 0;
};

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Asks the ODBC driver through its raw handle; ConnectServerWith passes the answer to
// DialectForServer. Empty when the session is not ODBC or the driver gives no name.
std::string DbmsName(soci::session& db) {
  if (db.get_backend_name() != "odbc") return {};
  // The ODBC backend is the only session backend of that name.
  auto* backend = static_cast<soci::odbc_session_backend*>(db.get_backend());
  SQLCHAR name[256] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetInfo(backend->hdbc_, SQL_DBMS_NAME, name, sizeof name, &length))) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(name));
}

// What a server connection was opened with; a change opens a new one.
std::string SettingsKey(const DbSettings& s) {
  std::string key = std::to_string(s.ConnMode);
  for (const std::string* v : {&s.ODBCDsn, &s.ODBCUser, &s.ODBCPass, &s.SqlSrvName, &s.SqlSrvDBName,
                               &s.SqlSrvUser, &s.SqlSrvPass}) {
    // The zero byte keeps neighbouring texts apart: "ab" then "c" must not look like "a" then
    // "bc".
    key += '\0';
    key += *v;
  }
  key += s.ODBCIsMySql ? "\1" : "\0";
  key += s.ODBCIsOracle ? "\1" : "\0";
  return key;
}

}  // namespace

std::filesystem::path ResolveCallLogDbPath(const std::filesystem::path& app_dir,
                                           const DbSettings& settings) {
  std::string app = app_dir.string();
  // With a trailing slash, parent_path below would only strip the slash and name the application
  // folder itself instead of its parent. A lone "/" is kept.
  while (app.size() > 1 && app.back() == '/')
    app.pop_back();
  if (settings.LocalAccess) return std::filesystem::path(app) / "System" / "CallLog.dat";
  std::string path = settings.UserAccessPath;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const std::string base = std::filesystem::path(app).parent_path().string();
  const std::string base_slash = (base.empty() || base.back() != '/') ? base + "/" : base;
  // With the application in /opt/rec, "../data/log.dat" loses three characters and becomes
  // /opt/data/log.dat. Only this first parent step is resolved here; later ones stay in the path.
  if (StartsWith(path, "../")) return base_slash + path.substr(3);
  if (StartsWith(path, "/../")) return base_slash + path.substr(4);
  // Must be tested before "./", which matches as well and would leave the parent step unresolved
  // in the path.
  if (StartsWith(path, "./../")) return base_slash + path.substr(5);
  // Dropping only the dot keeps the slash: "./log.dat" becomes /opt/rec/log.dat.
  if (StartsWith(path, "./")) return app + path.substr(1);
  return path;
}

// Both Shared objects exist from the start but hold no session; the first connect opens one.
CallLogDb::CallLogDb(std::filesystem::path app_dir, SettingsSource settings,
                     const platform::SecretBox& secrets, DbLogSink log)
    : app_dir_(std::move(app_dir)),
      settings_(std::move(settings)),
      secrets_(secrets),
      log_(std::move(log)),
      shared_(std::make_unique<Shared>()),
      read_(std::make_unique<Shared>()) {}

// Defaulted here because destroying the held Shared objects needs the complete type, which only
// this source defines.
CallLogDb::~CallLogDb() = default;

std::filesystem::path CallLogDb::CallLogDbPath() const {
  return ResolveCallLogDbPath(app_dir_, settings_());
}

// Dereferences without a check, so ConnectCallLogDB must have returned 0 before, with
// CallLogDbLock held since then.
soci::session& CallLogDb::Connection() {
  return *shared_->db;
}

SqlDialect CallLogDb::Dialect() const {
  return shared_->dialect;
}

void CallLogDb::Log(std::string_view text) const {
  if (log_) log_(kLogError, text);
}

void CallLogDb::LogFailure(std::span<const std::string> lines) const {
  for (const std::string& line : lines)
    Log(line);
}

std::string CallLogDb::Scrub(std::string text) const {
  return ScrubWith(*shared_, std::move(text));
}

std::string CallLogDb::ScrubWith(const Shared& sh, std::string text) {
  const std::string& secret = sh.clear_password;
  if (secret.empty()) return text;
  for (std::size_t at; (at = text.find(secret)) != std::string::npos;) {
    text.replace(at, secret.size(), "***");
  }
  return text;
}

void CallLogDb::CloseShared() {
  CloseConnection(*shared_);
}

// Resets the session and what identifies it. The dialect, mode and clear_password keep their old
// values until the next connect, which is why the reuse checks test db first.
void CallLogDb::CloseConnection(Shared& sh) {
  sh.db.reset();
  sh.settings_key.clear();
  sh.file.clear();
}

// The two locks are taken one after the other and not held together, so closing imposes no order
// between them.
void CallLogDb::Close() {
  {
    std::lock_guard lock(CallLogDbLock);
    CloseShared();
  }
  {
    std::lock_guard lock(CallLogReadLock);
    CloseConnection(*read_);
  }
  files_.Close();
}

bool CallLogDb::ConnectServer(const DbSettings& s, std::string* error) {
  return ConnectServerWith(*shared_, s, error);
}

bool CallLogDb::ConnectServerWith(Shared& sh, const DbSettings& s, std::string* error) {
  // Closing first means that a failure at any later step leaves no session behind, and callers can
  // rely on a null db.
  CloseConnection(sh);
  const std::string& stored = s.ConnMode == 1 ? s.ODBCPass : s.SqlSrvPass;
  std::optional<std::string> password = std::string(stored);
  // A password stored without protection is used as it stands; only a protected one goes through
  // unprotect.
  if (platform::SecretBox::is_protected(stored)) password = secrets_.unprotect(stored);
  if (!password) {
    // A stored password that does not decrypt is never sent.
    if (error) *error = "the stored database password cannot be decrypted";
    return false;
  }
  const std::string conn = ServerConnectionString(s, *password);
  // Returns without an error text, which is why ServerForInsert checks for an empty one before it
  // adds a line.
  if (conn.empty()) return false;
  // Set before the attempt, because the catch below already needs it for ScrubWith.
  sh.clear_password = *password;
  try {
    soci::connection_parameters params(*soci::factory_odbc(), conn);
    // Never ask for what is missing: no one can answer a driver's dialog,
    // and the driver's own reason is what the log needs.
    params.set_option(soci::odbc_option_driver_complete, "0");
    sh.db = std::make_unique<soci::session>(params);
    sh.mode = s.ConnMode;
    sh.settings_key = SettingsKey(s);
    // Needs the open session, since the dialect depends on the name the server reports.
    sh.dialect = DialectForServer(s, DbmsName(*sh.db));
    return true;
  } catch (const std::exception& e) {
    if (error) *error = ScrubWith(sh, e.what());
    // The exception may come after the session was created; dropping it keeps a half prepared
    // connection from being reused.
    sh.db.reset();
    return false;
  }
}

bool CallLogDb::Probe(std::string* error) {
  return ProbeWith(*shared_, error);
}

// Runs an update whose condition is false for every row, so no data changes. It still fails when
// the link is gone or when the table or its CNote column is missing, which a mere check of the
// session object would not show.
bool CallLogDb::ProbeWith(Shared& sh, std::string* error) {
  try {
    *sh.db << "update CallLogTable set CNote = '' where 1 = 0";
    return true;
  } catch (const std::exception& e) {
    if (error) *error = ScrubWith(sh, e.what());
    return false;
  }
}

int CallLogDb::ConnectCallLogDB() {
  return ConnectWith(*shared_);
}

// Hold CallLogReadLock from here until the work on ReadConnection is done, because Close resets
// that session under the same lock.
int CallLogDb::ConnectReadDB() {
  return ConnectWith(*read_);
}

soci::session& CallLogDb::ReadConnection() {
  return *read_->db;
}

SqlDialect CallLogDb::ReadDialect() const {
  return read_->dialect;
}

// Returns 0 with an open session in sh, or -1. In file mode an unchanged file is reused without a
// probe; in the server modes a reused connection is probed on each call.
int CallLogDb::ConnectWith(Shared& sh) {
  const DbSettings s = settings_();
  if (s.ConnMode != 1 && s.ConnMode != 2) {
    const std::filesystem::path path = ResolveCallLogDbPath(app_dir_, s);
    struct stat st {};
    // A missing path, or one that is not a regular file, is refused before OpenSqliteFile is
    // called, and an existing connection in sh is then left as it was.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    // The same file still in place keeps its connection; anything else is
    // pointed at afresh, so a changed path takes effect at once.
    if (sh.db && sh.mode == 0 && sh.file == path && sh.dev == st.st_dev && sh.ino == st.st_ino) {
      return 0;
    }
    CloseConnection(sh);
    sh.db = OpenSqliteFile(path);
    if (!sh.db) return -1;
    sh.mode = 0;
    sh.file = path;
    sh.dev = st.st_dev;
    sh.ino = st.st_ino;
    sh.dialect = SqlDialect(SqlDialect::Kind::SQLite);
    // File mode has no password, so one left from an earlier server connection is dropped.
    sh.clear_password.clear();
    return 0;
  }
  // A connection made for another mode or other settings is not reused.
  if (sh.db && sh.settings_key != SettingsKey(s)) CloseConnection(sh);
  // A file connection has an empty settings_key, so a switch to a server mode has already closed
  // it by now. A failed probe leaves db null as well, and the next line then makes one attempt to
  // reconnect.
  if (sh.db && !ProbeWith(sh, nullptr)) CloseConnection(sh);
  if (!sh.db && !ConnectServerWith(sh, s, nullptr)) return -1;
  return 0;
}

int CallLogDb::InsertCallLog(const ACallLogInfo& record, std::vector<std::string>* failure) {
  return InsertWith(record, failure, false);
}

int CallLogDb::InsertCallLogOnce(const ACallLogInfo& record, std::vector<std::string>* failure) {
  return InsertWith(record, failure, true);
}

// With a failure vector the lines are appended for the caller and not logged here; without one
// they go to the log.
void CallLogDb::Report(std::vector<std::string>& lines, std::vector<std::string>* failure) const {
  if (failure) {
    failure->insert(failure->end(), lines.begin(), lines.end());
    return;
  }
  LogFailure(lines);
}

// Common path of both single inserts; once selects the InsertOnce variants. Returns 0 or -1. In
// server mode, lines gathers the connection trouble first and then the insert error, so a report
// shows them in the order they happened.
int CallLogDb::InsertWith(const ACallLogInfo& record, std::vector<std::string>* failure,
                          bool once) {
  const DbSettings s = settings_();
  std::vector<std::string> lines;
  if (s.ConnMode != 1 && s.ConnMode != 2) {
    std::string error;
    const std::filesystem::path file = ResolveCallLogDbPath(app_dir_, s);
    const int rc = once ? files_.InsertCallLogOnceAccess(record, file, &error)
                        : files_.InsertCallLogAccess(record, file, &error);
    if (rc == 0) return 0;
    lines.push_back("Insert calllog to database fail(" + error + "): " + record.WaveFilePath);
    Report(lines, failure);
    return -1;
  }
  {
    std::lock_guard lock(CallLogDbLock);
    if (!ServerForInsert(s, lines)) {
      lines.push_back("Insert to db fail: db not connnected: " + record.WaveFilePath);
    } else {
      try {
        if (once) {
          InsertCallLogRowOnce(*shared_->db, record);
        } else {
          InsertCallLogRow(*shared_->db, record);
        }
        // A connection that failed before the new one is no failure of the record.
        LogFailure(lines);
        return 0;
      } catch (const std::exception& e) {
        lines.push_back("Insert calllog to database fail(" + Scrub(e.what()) +
                        "): " + record.WaveFilePath);
      }
    }
  }
  // Reached after the lock is released, so on failure the log sink does not run under
  // CallLogDbLock.
  Report(lines, failure);
  return -1;
}

int CallLogDb::InsertCallLogs(std::span<const ACallLogInfo> records,
                              std::vector<std::string>* failure) {
  const DbSettings s = settings_();
  if (s.ConnMode != 1 && s.ConnMode != 2) {
    return files_.InsertCallLogsAccess(records, ResolveCallLogDbPath(app_dir_, s));
  }
  // The lambda's 0 only marks success, as this method reports no row count; a negative result
  // means that connecting or inserting failed.
  const long long done = InsertOnServer(s, failure, [records](soci::session& db, SqlDialect d) {
    InsertCallLogRows(db, records, d);
    return 0LL;
  });
  return done < 0 ? -1 : 0;
}

long long CallLogDb::InsertNewCallLogs(std::span<const ACallLogInfo> records,
                                       std::vector<std::string>* failure) {
  const DbSettings s = settings_();
  if (s.ConnMode != 1 && s.ConnMode != 2) {
    return files_.InsertNewCallLogsAccess(records, ResolveCallLogDbPath(app_dir_, s));
  }
  // Here the lambda's value is the result itself: the number given by InsertNewCallLogRows, or -1
  // on failure.
  return InsertOnServer(s, failure, [records](soci::session& db, SqlDialect dialect) {
    return static_cast<long long>(InsertNewCallLogRows(db, records, dialect));
  });
}

// Gives both batch inserts the same locking and reconnecting, with the insert itself passed in as
// a callback that runs while CallLogDbLock is held.
long long CallLogDb::InsertOnServer(
    const DbSettings& s, std::vector<std::string>* failure,
    const std::function<long long(soci::session&, SqlDialect)>& insert) {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(CallLogDbLock);
    if (ServerForInsert(s, lines)) {
      try {
        // The dialect is read only after ServerForInsert, because a reconnect may have changed it.
        const long long stored = insert(*shared_->db, shared_->dialect);
        LogFailure(lines);
        return stored;
      } catch (const std::exception&) {
        return -1;
      }
    }
  }
  Report(lines, failure);
  return -1;
}

// Does the server half of ConnectWith but keeps the reasons. A failed probe followed by a failed
// reconnect can give two lines; if the reconnect works, the probe's line remains and true is
// returned. The caller must hold CallLogDbLock.
bool CallLogDb::ServerForInsert(const DbSettings& s, std::vector<std::string>& failure) {
  if (shared_->db && shared_->settings_key != SettingsKey(s)) CloseShared();
  if (shared_->db) {
    std::string error;
    if (!Probe(&error)) {
      failure.push_back("Connection to database exception(" + error + ")");
      CloseShared();
    }
  }
  if (!shared_->db) {
    std::string error;
    if (!ConnectServer(s, &error) && !error.empty()) {
      failure.push_back("Connection to database exception(" + error + ")");
    }
  }
  return shared_->db != nullptr;
}

namespace {

// Turns an exception from the statement into -1, the failure value of the edit methods below; the
// exception's text is not kept.
template <class F>
int RunStatement(soci::session& db, F&& statement) {
  try {
    statement(db);
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

int CallLogDb::DeleteCallLog(int id) {
  const DbSettings s = settings_();
  if (s.ConnMode != 1 && s.ConnMode != 2) {
    return files_.DeleteCallLogAccess(id, ResolveCallLogDbPath(app_dir_, s));
  }
  std::lock_guard lock(CallLogDbLock);
  // Also replaces a connection that fails its probe, so a server restart between two calls need
  // not fail the delete.
  if (ConnectCallLogDB() != 0) return -1;
  return RunStatement(*shared_->db, [&](soci::session& db) { call_log_sql::DeleteById(db, id); });
}

int CallLogDb::UpdateCallLogNote(int id, std::string_view note) {
  const DbSettings s = settings_();
  if (s.ConnMode != 1 && s.ConnMode != 2) {
    return files_.UpdateNoteByIdAccess(id, note, ResolveCallLogDbPath(app_dir_, s));
  }
  std::lock_guard lock(CallLogDbLock);
  if (ConnectCallLogDB() != 0) return -1;
  const std::string text(note);
  return RunStatement(*shared_->db,
                      [&](soci::session& db) { call_log_sql::UpdateNoteById(db, id, text); });
}

int CallLogDb::UpdateCallLogNoteBySeqId(std::string_view seq_id, std::string_view note) {
  const DbSettings s = settings_();
  if (s.ConnMode != 1 && s.ConnMode != 2) {
    return files_.UpdateNoteBySeqIdAccess(seq_id, note, ResolveCallLogDbPath(app_dir_, s));
  }
  std::lock_guard lock(CallLogDbLock);
  // In server mode the connection is checked under the same lock that covers the update, so no
  // other holder can close it in between.
  if (ConnectCallLogDB() != 0) return -1;
  const std::string seq(seq_id), text(note);
  return RunStatement(*shared_->db,
                      [&](soci::session& db) { call_log_sql::UpdateNoteBySeqId(db, seq, text); });
}

int CallLogDb::SetCallLogFlags(bool all_rows, int id, bool backup_flag, int value) {
  const DbSettings s = settings_();
  if (s.ConnMode != 1 && s.ConnMode != 2) {
    return files_.SetCallLogFlagAccess(all_rows, id, backup_flag, ResolveCallLogDbPath(app_dir_, s),
                                       value);
  }
  std::lock_guard lock(CallLogDbLock);
  if (ConnectCallLogDB() != 0) return -1;
  return RunStatement(*shared_->db, [&](soci::session& db) {
    call_log_sql::SetFlag(db, all_rows, id, backup_flag, value);
  });
}

int CallLogDb::CountCallLogs(bool include_missed, bool include_backed_up) {
  const DbSettings s = settings_();
  if (s.ConnMode != 1 && s.ConnMode != 2) {
    return files_.CountCallLogsAccess(ResolveCallLogDbPath(app_dir_, s), include_missed,
                                      include_backed_up);
  }
  std::lock_guard lock(CallLogDbLock);
  if (shared_->db && shared_->settings_key != SettingsKey(s)) CloseShared();
  // No probe here: a connection that went away fails the count, and the
  // next probing call reopens it.
  if (!shared_->db && !ConnectServer(s, nullptr)) return 0;
  // Stays 0 when the statement throws, so a result of 0 covers a failed count as well as an empty
  // log.
  int count = 0;
  RunStatement(*shared_->db, [&](soci::session& db) {
    count = call_log_sql::Count(db, include_missed, include_backed_up);
  });
  return count;
}

// Copies the line data from the server into the channel table, and returns -1 in file mode. The
// rows are first read into a local list under CallLogDbLock and applied afterwards under
// channel_table_lock. The two locks are not held together, so users of the table do not wait for
// the database.
int CallLogDb::LoadLineProTable(ChannelTableData& table, std::mutex& channel_table_lock) {
  const DbSettings s = settings_();
  if (s.ConnMode != 1 && s.ConnMode != 2) return -1;
  struct Line {
    int chan;
    std::string line_id, agent_id, agent_name, comment;
  };
  std::vector<Line> lines;
  {
    std::lock_guard lock(CallLogDbLock);
    if (ConnectCallLogDB() != 0) return -1;
    try {
      soci::rowset<soci::row> rows = shared_->db->prepare
                                     << "select * from LineProTable order by Chan asc";
      for (const soci::row& row : rows) {
        const long long chan = RowInteger(row, "Chan");
        // Tested before the cast to int, so a huge number cannot wrap into a valid channel.
        if (chan < 1 || chan > kMaxChannels) continue;
        lines.push_back(Line{static_cast<int>(chan), RowText(row, "LineID"),
                             RowText(row, "AgentID"), RowText(row, "AgentName"),
                             RowText(row, "Comment")});
      }
    } catch (const std::exception&) {
      // The rows read so far are discarded with the local list, leaving the channel table
      // untouched.
      return -1;
    }
  }
  std::lock_guard lock(channel_table_lock);
  // Channels without a row keep their former values, and of two rows for one channel the later one
  // wins.
  for (Line& line : lines) {
    // Chan counts from 1 and the table from 0, so Chan 1 fills rows[0]. The table can be smaller
    // than kMaxChannels, hence the second range check.
    const int ch = line.chan - 1;
    if (!table.in_range(ch)) continue;
    ALineProInfo& pro = table.rows[ch].LinePro;
    pro.LineName = std::move(line.line_id);
    pro.AgentID = std::move(line.agent_id);
    pro.AgentName = std::move(line.agent_name);
    pro.Comment = std::move(line.comment);
  }
  return 0;
}

}  // namespace kelvane::core
