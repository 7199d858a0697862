/*
 * Reads and writes account rows through SOCI, either in a local SQLite file or on a server
 * connection shared with the call records. Each call that touches the rows has its own Store,
 * filled by OpenStore, and leaving its scope closes the file or frees the lock. SaveUser and
 * DeleteUsers work between Begin and Commit, with Rollback on failure. Listeners are told only
 * after the Store is gone and the change has been stored. The password check and the table
 * definition at the end use no store.
 */
#include "core/accounts/users_table.h"

#include <exception>
#include <memory>
#include <mutex>

#include <soci/soci.h>

#include "core/config/home_folder.h"
#include "core/config/time_texts.h"
#include "core/db/call_log_db.h"
#include "core/db/call_log_rows.h"
#include "core/db/small_databases.h"
#include "core/db/sqlite_file.h"

namespace kelvane::core {
namespace {

// kNoFile also covers a Users.dat that could not be created or opened, not only one that is
// missing.
enum class Opened { kDone, kNoFile, kNoConnection };

// The connection of one call: Users.dat of its own, or the shared server
// connection with CallLogDbLock held until it goes.
struct Store {
  // Owns the connection to Users.dat; stays null when the server connection is used.
  std::unique_ptr<soci::session> file;
  std::unique_lock<std::mutex> lock;
  // Borrowed from `file` or from the CallLogDb, so it is good only while this Store lives.
  // Statements made on it must be declared after the Store, so that they are destroyed first.
  soci::session* db = nullptr;
  // Chooses how transactions are started and ended. The default fits Users.dat; the server path
  // sets it from the dialect, which may be SQLite too.
  bool sqlite = true;
};

// Fills `store` for one call. After kNoConnection the lock is still held by `store`, so the caller
// should return promptly rather than go on with other work.
Opened OpenStore(const DbSettings& settings, const std::filesystem::path& users_file,
                 CallLogDb& call_log, bool create, Store& store) {
  if (settings.ForbidAccessDB) {
    // The lock comes before the connect, because connecting changes the session that other threads
    // share.
    store.lock = std::unique_lock(call_log.CallLogDbLock);
    if (call_log.ConnectCallLogDB() != 0) return Opened::kNoConnection;
    store.db = &call_log.Connection();
    store.sqlite = call_log.Dialect().kind() == SqlDialect::Kind::SQLite;
    return Opened::kDone;
  }
  // Only the saving of a new account passes `create`. Reads, edits and deletions report a missing
  // file instead of leaving an empty database behind.
  if (create && !EnsureUsersDatabase(users_file)) return Opened::kNoFile;
  store.file = OpenSqliteFile(users_file);
  if (!store.file) return Opened::kNoFile;
  store.db = store.file.get();
  return Opened::kDone;
}

// Columns are fetched by name, so the column order that `select *` yields does not matter, but
// each column named here must be in the result.
UserRow UserFromRow(const soci::row& row) {
  UserRow u;
  u.ID = RowInteger(row, "ID");
  u.UserName = RowText(row, "UserName");
  u.Pass = RowText(row, "Pass");
  u.Admin = RowInteger(row, "Admin");
  u.ViewRight = RowText(row, "ViewRight");
  u.SearchRight = RowText(row, "SearchRight");
  u.PlayRight = RowText(row, "PlayRight");
  u.DelRight = RowText(row, "DelRight");
  u.Comment = RowText(row, "Comment");
  u.SearchRight2 = RowText(row, "SearchRight2");
  u.ReserveStr = RowText(row, "ReserveStr");
  return u;
}

// The one row that `sql` finds with `key` bound; null when there is none.
std::optional<UserRow> SelectOne(soci::session& db, const std::string& sql, const auto& key) {
  // SOCI keeps references to `key` and `row`, so both must outlive the statement. execute(true)
  // also fetches the first row and returns false when there is none.
  soci::row row;
  soci::statement st = (db.prepare << sql, soci::use(key), soci::into(row));
  if (!st.execute(true)) return std::nullopt;
  return UserFromRow(row);
}

// Leaving out `except_id` lets an account keep its own name. If account 7 is the only "ann",
// saving it with ID 7 counts 0 rows, while saving a new "ann" with ID 0 counts 1 and is refused.
bool NameTakenOn(soci::session& db, const std::string& name, long long except_id) {
  long long n = 0;
  db << "select count(*) from UsersTable where UserName = :name and ID <> :self", soci::use(name),
      soci::use(except_id), soci::into(n);
  return n > 0;
}

bool RowExists(soci::session& db, long long id) {
  long long n = 0;
  db << "select count(*) from UsersTable where ID = :id", soci::use(id), soci::into(n);
  return n > 0;
}

// On SQLite, `begin immediate` takes the write lock at once, so no other writer can slip in
// between the name check and the write. Elsewhere the check alone does not keep a racing writer
// out, and the unique name has to.
void Begin(Store& store) {
  if (store.sqlite)
    *store.db << "begin immediate";
  else
    store.db->begin();
}

// Must take the same branch as Begin: a transaction opened by plain SQL is closed by plain SQL.
void Commit(Store& store) {
  if (store.sqlite)
    *store.db << "commit";
  else
    store.db->commit();
}

// Errors are swallowed because this runs while another failure is being handled, and that failure
// decides the result. SQLite may also have ended the transaction by itself, in which case the
// rollback is refused.
void Rollback(Store& store) {
  try {
    if (store.sqlite)
      *store.db << "rollback";
    else
      store.db->rollback();
  } catch (const std::exception&) {
  }
}

}  // namespace

UsersTable::UsersTable(std::filesystem::path app_dir, SettingsSource settings, CallLogDb& call_log,
                       int hash_iterations)
    : app_dir_(std::move(app_dir)),
      settings_(std::move(settings)),
      call_log_(call_log),
      hash_iterations_(hash_iterations) {}

std::filesystem::path UsersTable::UsersFile() const {
  return app_dir_ / kSystemFolder / "Users.dat";
}

std::optional<std::vector<UserRow>> UsersTable::ListUsers() const {
  Store store;
  if (OpenStore(settings_(), UsersFile(), call_log_, false, store) != Opened::kDone)
    return std::nullopt;
  std::vector<UserRow> users;
  try {
    const soci::rowset<soci::row> rows = store.db->prepare
                                         << "select * from UsersTable order by UserName asc";
    for (const soci::row& row : rows)
      users.push_back(UserFromRow(row));
  } catch (const std::exception&) {
    // The rows read so far are kept.
  }
  return users;
}

std::optional<UserRow> UsersTable::LoadUser(long long id) const {
  Store store;
  if (OpenStore(settings_(), UsersFile(), call_log_, false, store) != Opened::kDone)
    return std::nullopt;
  try {
    return SelectOne(*store.db, "select * from UsersTable where ID = :id", id);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<UserRow> UsersTable::FindUserByName(std::string_view name) const {
  Store store;
  if (OpenStore(settings_(), UsersFile(), call_log_, false, store) != Opened::kDone)
    return std::nullopt;
  // The bound value must be a string that lives until the statement has run.
  const std::string bound(name);
  try {
    return SelectOne(*store.db, "select * from UsersTable where UserName = :name", bound);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<bool> UsersTable::NameTaken(std::string_view name, long long except_id) const {
  Store store;
  if (OpenStore(settings_(), UsersFile(), call_log_, false, store) != Opened::kDone)
    return std::nullopt;
  try {
    return NameTakenOn(*store.db, std::string(name), except_id);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Listeners run outside the store because they may take locks of their own. CallLogDbLock comes
// after the web's locks, so telling them while it is held could deadlock.
UsersTable::Write UsersTable::SaveUser(const UserRow& row, std::string_view password) const {
  std::optional<AccountChange> change;
  const Write result = WriteRow(row, password, change);
  // Told once the store and its locks are released.
  if (change) changes_.Tell(*change);
  return result;
}

// Does the work of SaveUser. `change` is left set only if an existing account was altered and the
// commit went through; a new account never sets it.
UsersTable::Write UsersTable::WriteRow(const UserRow& row, std::string_view password,
                                       std::optional<AccountChange>& change) const {
  const bool is_new = row.ID == 0;
  // Derived before the store is opened: it takes long, and no lock waits on it.
  const bool set_pass = is_new || !password.empty();
  // A new account gets a hash even when `password` is empty. For an edit with an empty password,
  // `pass` stays empty and is not bound below.
  const std::string pass = set_pass ? platform::hash_password(password, hash_iterations_) : "";

  Store store;
  switch (OpenStore(settings_(), UsersFile(), call_log_, is_new, store)) {
    case Opened::kDone:
      break;
    case Opened::kNoFile:
      // For a new account the file would have been created, so having none is a plain failure; for
      // an edit it is reported as the missing file.
      return is_new ? Write::kFailed : Write::kNoFile;
    case Opened::kNoConnection:
      return Write::kNoConnection;
  }
  soci::session& db = *store.db;
  try {
    Begin(store);
  } catch (const std::exception&) {
    return Write::kFailed;
  }
  Write result = Write::kFailed;
  try {
    if (NameTakenOn(db, row.UserName, row.ID)) {
      Rollback(store);
      return Write::kDuplicateName;
    }
    if (is_new) {
      db << "insert into UsersTable (UserName, Pass, Admin, ViewRight, SearchRight, PlayRight, "
            "DelRight, Comment, SearchRight2, ReserveStr) values (:name, :pass, :admin, :view, "
            ":search, :play, :del, :comment, :search2, :reserve)",
          soci::use(row.UserName), soci::use(pass), soci::use(row.Admin), soci::use(row.ViewRight),
          soci::use(row.SearchRight), soci::use(row.PlayRight), soci::use(row.DelRight),
          soci::use(row.Comment), soci::use(row.SearchRight2), soci::use(row.ReserveStr);
      result = Write::kDone;
    } else {
      // Read inside the transaction and before the update, since listeners need the name the
      // account had until now. If the row is gone, nothing is noted and the update below ends in
      // kFailed.
      if (const auto before = SelectOne(db, "select * from UsersTable where ID = :id", row.ID)) {
        // Comment is left out on purpose of this comparison: an edit of the comment alone is
        // stored but not told. A new password is told even when all these fields are equal.
        const bool same =
            before->UserName == row.UserName && before->Admin == row.Admin &&
            before->ViewRight == row.ViewRight && before->SearchRight == row.SearchRight &&
            before->PlayRight == row.PlayRight && before->DelRight == row.DelRight &&
            before->SearchRight2 == row.SearchRight2 && before->ReserveStr == row.ReserveStr;
        if (!same || set_pass)
          change = AccountChange{AccountChange::Kind::kEdited, before->UserName};
      }
      const std::string pass_sql = set_pass ? "Pass = :pass, " : "";
      // Values are bound by position, so the exchange calls must follow the order of the
      // placeholders in the SQL. Pass is second in both places or absent from both; adding a
      // column means changing both lists alike.
      soci::statement st(db);
      st.alloc();
      st.exchange(soci::use(row.UserName));
      if (set_pass) st.exchange(soci::use(pass));
      st.exchange(soci::use(row.Admin));
      st.exchange(soci::use(row.ViewRight));
      st.exchange(soci::use(row.SearchRight));
      st.exchange(soci::use(row.PlayRight));
      st.exchange(soci::use(row.DelRight));
      st.exchange(soci::use(row.Comment));
      st.exchange(soci::use(row.SearchRight2));
      st.exchange(soci::use(row.ReserveStr));
      st.exchange(soci::use(row.ID));
      st.prepare("update UsersTable set UserName = :name, " + pass_sql +
                 "Admin = :admin, ViewRight = :view, SearchRight = :search, PlayRight = :play, "
                 "DelRight = :del, Comment = :comment, SearchRight2 = :search2, "
                 "ReserveStr = :reserve where ID = :id");
      st.define_and_bind();
      st.execute(true);
      // Some servers count only rows whose values changed.
      result = st.get_affected_rows() == 1 || RowExists(db, row.ID) ? Write::kDone : Write::kFailed;
    }
    if (result == Write::kDone) {
      Commit(store);
    } else {
      Rollback(store);
      // Nothing was stored, so SaveUser must have nothing to tell.
      change.reset();
    }
    return result;
  } catch (const std::exception&) {
    Rollback(store);
    change.reset();
  }
  // The unique name refuses a duplicate that a racing writer stored after
  // the check; tell it apart from other failures.
  try {
    if (NameTakenOn(db, row.UserName, row.ID)) return Write::kDuplicateName;
  } catch (const std::exception&) {
  }
  return Write::kFailed;
}

// The names are gathered inside the transaction and told after the inner block has released the
// store. A failure at any ID rolls back the whole list and tells nothing.
std::optional<int> UsersTable::DeleteUsers(std::span<const long long> ids) const {
  std::vector<std::string> removed;
  {
    Store store;
    if (OpenStore(settings_(), UsersFile(), call_log_, false, store) != Opened::kDone)
      return std::nullopt;
    try {
      Begin(store);
    } catch (const std::exception&) {
      return std::nullopt;
    }
    try {
      // Both statements are bound to this one variable and prepared once; assigning `id` and
      // executing again runs them for the next account.
      long long id = 0;
      std::string name;
      soci::indicator name_null = soci::i_ok;
      soci::statement find = (store.db->prepare << "select UserName from UsersTable where ID = :id",
                              soci::use(id), soci::into(name, name_null));
      soci::statement erase =
          (store.db->prepare << "delete from UsersTable where ID = :id", soci::use(id));
      for (const long long each : ids) {
        id = each;
        // The name must be read before the row is erased. An unknown or repeated ID finds nothing
        // and is not counted: for the IDs 4, 4, 9 with only 4 stored, the result is 1.
        const bool found = find.execute(true);
        erase.execute(true);
        if (erase.get_affected_rows() > 0 && found)
          removed.push_back(name_null == soci::i_null ? std::string() : name);
      }
      Commit(store);
    } catch (const std::exception&) {
      Rollback(store);
      return std::nullopt;
    }
  }
  for (const std::string& name : removed)
    changes_.Tell({AccountChange::Kind::kRemoved, name});
  return static_cast<int>(removed.size());
}

// The old Pass in the where clause makes this a compare and swap: of two callers that read the
// same Pass, the second matches no row and gets false. `clear` must therefore be the stored text
// exactly as read, not trimmed.
bool UsersTable::ReplaceClearPassword(long long id, std::string_view clear,
                                      std::string_view hash) const {
  Store store;
  if (OpenStore(settings_(), UsersFile(), call_log_, false, store) != Opened::kDone) return false;
  const std::string old_pass(clear), new_pass(hash);
  try {
    soci::statement st =
        (store.db->prepare << "update UsersTable set Pass = :hash where ID = :id and Pass = :old",
         soci::use(new_pass), soci::use(id), soci::use(old_pass));
    st.execute(true);
    return st.get_affected_rows() == 1;
  } catch (const std::exception&) {
    return false;
  }
}

bool UsersTable::ChangePassword(const UserRow& checked, std::string_view hash) const {
  // Despite its name, the helper compares any stored Pass, hashed or clear, so it serves here too.
  if (!ReplaceClearPassword(checked.ID, checked.Pass, hash)) return false;
  changes_.Tell({AccountChange::Kind::kPasswordChanged, checked.UserName});
  return true;
}

PasswordCheck CheckUserPassword(std::string_view typed, std::string_view stored,
                                int hash_iterations) {
  typed = TrimText(typed);
  stored = TrimText(stored);
  PasswordCheck check;
  bool needs_rehash = false;
  check.matches = platform::verify_password(typed, stored, &needs_rehash);
  // Hashed only after a match, so a wrong password never yields a value to store.
  if (check.matches && needs_rehash) check.rehash = platform::hash_password(typed, hash_iterations);
  return check;
}

std::vector<std::string> UsersTableDdl(SqlDialect dialect) {
  using Kind = SqlDialect::Kind;
  const SqlDialect::ColumnTypes t = dialect.Types();
  const std::string &key = t.key, &text = t.text, &integer = t.integer, &tail = t.table_options;
  // Names are unique without regard to case: where the column does not
  // compare without case, an index on the upper-case name says so.
  const bool upper_index = dialect.kind() == Kind::Oracle || dialect.kind() == Kind::PostgreSql;
  const std::string name = upper_index ? t.name : t.name + " unique";
  // With this index "Ann" and "ANN" both become "ANN", and the second is refused.
  const std::string name_index =
      upper_index ? "create unique index UsersTableName on UsersTable (upper(UserName))" : "";
  // The order matters: the index can only be created once the table exists.
  std::vector<std::string> ddl;
  ddl.push_back("create table UsersTable (" + key + ", UserName " + name + ", Pass " + text +
                ", Admin " + integer + ", ViewRight " + text + ", SearchRight " + text +
                ", PlayRight " + text + ", DelRight " + text + ", Comment " + text +
                ", SearchRight2 " + text + ", ReserveStr " + text + ")" + tail);
  if (!name_index.empty()) ddl.push_back(name_index);
  return ddl;
}

}  // namespace kelvane::core
