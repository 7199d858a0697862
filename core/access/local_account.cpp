/*
 * Checks and changes the two local operator passwords and the settings kept beside them. Both
 * kinds of save write the system file first and update the settings in memory afterwards, so the
 * two agree when a write fails. Passwords pass through one hashing step on their way to the file,
 * which leaves existing hashes as they are. The login flag and role live in the shared state,
 * apart from the settings, and are not written to the file.
 */
#include "core/access/local_account.h"

#include <string>

#include "core/access/local_rights.h"
#include "core/config/time_texts.h"
#include "core/state/core_state.h"
#include "platform/secrets.h"

namespace kelvane::core {
namespace {

constexpr char kSection[] = "LocalAccount";

// Returns a reference, so the same helper reads a password and replaces it. A role other than the
// viewer's selects the administrator password.
template <class Account>
auto& StoredPassword(Account& account, int role) {
  return role == kViewerRole ? account.QueryPw : account.Password;
}

// A password from an older file still in clear is hashed whenever its key is written.
std::string StoredForm(const CoreState& state, const std::string& value) {
  // An empty text means no password and stays empty. A finished hash passes through, so callers
  // may hand over either form without hashing twice.
  if (value.empty() || platform::is_password_hash(value)) return value;
  return platform::hash_password(value, state.password_hash_iterations);
}

const char* PasswordKey(int role) {
  return role == kViewerRole ? "QueryPw" : "Password";
}

// Enable, Password and QueryPw together, the passwords in their stored form.
std::error_code SaveLocalAccount(CoreState& state, bool enable, const std::string& given_password,
                                 const std::string& given_viewer_password) {
  // Hashed once, before the write: the hashes are salted, so hashing again for the memory copy
  // would give a different text from the one in the file.
  const std::string password = StoredForm(state, given_password);
  const std::string viewer_password = StoredForm(state, given_viewer_password);
  const std::error_code ec = state.WriteSystemKeys({
      {kSection, "Enable", enable ? "1" : "0"},
      {kSection, "Password", password},
      {kSection, "QueryPw", viewer_password},
  });
  if (ec) return ec;
  state.SystemSettings.update([&](Settings& s) {
    s.LocalAccount.Enable = enable;
    s.LocalAccount.Password = password;
    s.LocalAccount.QueryPw = viewer_password;
  });
  return {};
}

// The key and the member pointer must name the same setting; nothing here ties them together.
std::error_code SaveFlag(CoreState& state, const char* key, bool value,
                         bool LocalAccountSection::*field) {
  if (const std::error_code ec = state.WriteSystemKeys({{kSection, key, value ? "1" : "0"}}))
    return ec;
  state.SystemSettings.update([&](Settings& s) { s.LocalAccount.*field = value; });
  return {};
}

}  // namespace

bool LogInLocally(CoreState& state, int role, std::string_view typed) {
  const std::string_view password = TrimText(typed);
  const auto settings = state.SystemSettings.get();
  // This reference points into the settings snapshot, which therefore has to stay alive until the
  // check is done.
  const std::string& stored = StoredPassword(settings->LocalAccount, role);
  if (password.empty() || stored.empty()) return false;
  bool needs_rehash = false;
  if (!platform::verify_password(password, stored, &needs_rehash)) return false;
  if (needs_rehash) {
    // Just this role's key is rewritten, so Enable and the other password keep their values.
    const std::string hash = platform::hash_password(password, state.password_hash_iterations);
    // The login stands even when the file cannot take the hash; the next
    // save of the settings tries again.
    if (!state.WriteSystemKeys({{kSection, PasswordKey(role), hash}}))
      state.SystemSettings.update(
          [&](Settings& s) { StoredPassword(s.LocalAccount, role) = hash; });
  }
  // The role is set before the flag, so a thread that sees this login also sees its role.
  state.LocalOperatorRole = role;
  state.LocalLoggedIn = true;
  return true;
}

void LogOutLocally(CoreState& state) {
  state.LocalLoggedIn = false;
}

std::error_code TurnLocalProtectionOn(CoreState& state, std::string_view password) {
  const std::string_view trimmed = TrimText(password);
  if (trimmed.empty()) return std::make_error_code(std::errc::invalid_argument);
  const std::string hash = platform::hash_password(trimmed, state.password_hash_iterations);
  if (const std::error_code ec = SaveLocalAccount(state, true, hash, "")) return ec;
  state.LocalLoggedIn = true;
  return {};
}

std::error_code TurnLocalProtectionOff(CoreState& state) {
  return SaveLocalAccount(state, false, "", "");
}

std::error_code SetLocalPassword(CoreState& state, int role, std::string_view password) {
  const std::string_view trimmed = TrimText(password);
  if (trimmed.empty()) return std::make_error_code(std::errc::invalid_argument);
  // Works on a copy of the section: the other password and Enable go back as they were, except
  // that a password still in clear is hashed by the save.
  LocalAccountSection account = state.SystemSettings.get()->LocalAccount;
  StoredPassword(account, role) = platform::hash_password(trimmed, state.password_hash_iterations);
  return SaveLocalAccount(state, account.Enable, account.Password, account.QueryPw);
}

std::error_code SavePermitExitWhenLogout(CoreState& state, bool permit) {
  return SaveFlag(state, "PermitExitWhenLogout", permit,
                  &LocalAccountSection::PermitExitWhenLogout);
}

std::error_code SaveClosePCWhenLogout(CoreState& state, bool permit) {
  return SaveFlag(state, "ClosePCWhenLogout", permit, &LocalAccountSection::ClosePCWhenLogout);
}

}  // namespace kelvane::core
