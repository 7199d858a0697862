#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/accounts/account_changes.h"
#include "core/accounts/user_row.h"
#include "core/db/db_settings.h"
#include "core/db/sql_dialect.h"
#include "platform/secrets.h"

namespace kelvane::core {

class CallLogDb;

// The web accounts (UsersTable). With [DB] ForbidAccessDB off they live in
// System/Users.dat, one connection per call; with it on, in the server
// database on the shared call-record connection, each call holding
// CallLogDbLock (taken after any lock of the web subsystem). Every value is
// bound. Each stored deletion, edit of a name, the rights or the password,
// and change of a password by its holder is told to Changes()' listeners
// (the web's sessions), so that whoever changes an account through this
// table ends its sessions. No routine throws; any thread.
class UsersTable {
 public:
  using SettingsSource = std::function<DbSettings()>;

  // `settings` gives the current [DB] settings at every call; new passwords
  // are hashed with `hash_iterations`.
  UsersTable(std::filesystem::path app_dir, SettingsSource settings, CallLogDb& call_log,
             int hash_iterations = platform::kPbkdf2DefaultIterations);

  // System/Users.dat of the home folder.
  std::filesystem::path UsersFile() const;

  // Where the changes to the accounts are told.
  AccountChanges& Changes() const { return changes_; }

  // Every account by UserName. Null when the store cannot be opened (the
  // file is missing, the server is not reachable); an error while reading
  // keeps the rows read so far.
  std::optional<std::vector<UserRow>> ListUsers() const;
  // The account with this ID; null when there is none or it cannot be read.
  std::optional<UserRow> LoadUser(long long id) const;
  // The account of a login name, compared as the store compares names
  // (without case); null when there is none or it cannot be read.
  std::optional<UserRow> FindUserByName(std::string_view name) const;
  // Whether an account other than `except_id` has this name (without
  // case); null when it cannot be told.
  std::optional<bool> NameTaken(std::string_view name, long long except_id = 0) const;

  enum class Write {
    kDone,
    kNoFile,         // editing while Users.dat is missing; nothing written
    kNoConnection,   // the server database is not reachable; nothing written
    kDuplicateName,  // another account has the name (without case); nothing written
    kFailed,         // the database refused the change, or the row is gone
  };
  // Stores `row` as a new account when its ID is 0 (Users.dat is created
  // then when missing), else rewrites the row with that ID. Pass becomes the
  // hash of `password`; when editing, an empty `password` keeps the stored
  // Pass. row.Pass is ignored. The name check and the write are one
  // transaction, and the store's unique name refuses a racing duplicate. An
  // edit that changes the name, a right or the password is told (kEdited,
  // with the name the account had).
  Write SaveUser(const UserRow& row, std::string_view password) const;
  // Deletes the accounts with these IDs in one transaction: the number of
  // rows deleted, or null (nothing deleted) when the store cannot be opened
  // or refused. Each deleted account is told (kRemoved).
  std::optional<int> DeleteUsers(std::span<const long long> ids) const;
  // The holder of account `checked` (as read, with the Pass their old
  // password was checked against) sets `hash` as its Pass; an account whose
  // Pass has changed meanwhile is left alone. True, and told
  // (kPasswordChanged), when the row now holds `hash`.
  bool ChangePassword(const UserRow& checked, std::string_view hash) const;
  // Replaces the clear-text Pass `clear` of account `id` by `hash` (the
  // same password, stored as a hash: nothing is told); an account whose Pass
  // has changed meanwhile is left alone. True when the row now holds `hash`.
  bool ReplaceClearPassword(long long id, std::string_view clear, std::string_view hash) const;

 private:
  Write WriteRow(const UserRow& row, std::string_view password,
                 std::optional<AccountChange>& change) const;

  const std::filesystem::path app_dir_;
  const SettingsSource settings_;
  CallLogDb& call_log_;
  const int hash_iterations_;
  mutable AccountChanges changes_;
};

// A typed password against an account's stored Pass, both with the blanks
// around them removed. A stored hash is derived and compared in constant
// time; any other value is compared as clear text, and a match gives in
// `rehash` the hash (of `hash_iterations`) to store in its place through
// ReplaceClearPassword. Holds no lock: the derivation takes long.
struct PasswordCheck {
  bool matches = false;
  std::string rehash;  // non-empty: the clear Pass matched and should be replaced
};
PasswordCheck CheckUserPassword(std::string_view typed, std::string_view stored,
                                int hash_iterations = platform::kPbkdf2DefaultIterations);

// UsersTable as create statements of the dialect, for a server database
// (run by its administrator): UserName unique and compared without case.
std::vector<std::string> UsersTableDdl(SqlDialect dialect);

}  // namespace kelvane::core
