#pragma once

#include <string_view>
#include <system_error>

namespace kelvane::core {

class CoreState;

// The local operator login: the [LocalAccount] keys of system.ini and the
// login state. Passwords are trimmed before they are stored or compared and
// are kept as salted hashes; a password found in clear (an older file) is
// accepted and replaced by its hash at its first successful check.
//
// A change is written first and takes effect in memory only when the file
// took it, so a failed write leaves the program as it was. User-interface
// thread.

// Logs in as `role` (kAdministratorRole or kViewerRole) when `typed` matches
// that role's password. False, with nothing changed, on a mismatch, an empty
// text or a role without a password.
bool LogInLocally(CoreState& state, int role, std::string_view typed);
// Nobody logged in; the role stays as it was.
void LogOutLocally(CoreState& state);

// Protection on with a new administrator password and no viewer password;
// the operator who turned it on stays logged in. An empty password is
// refused (invalid_argument).
std::error_code TurnLocalProtectionOn(CoreState& state, std::string_view password);
// Protection off; both passwords are erased from the file.
std::error_code TurnLocalProtectionOff(CoreState& state);
// A new password for `role`, the other one kept; an empty one is refused.
std::error_code SetLocalPassword(CoreState& state, int role, std::string_view password);

std::error_code SavePermitExitWhenLogout(CoreState& state, bool permit);
std::error_code SaveClosePCWhenLogout(CoreState& state, bool permit);

}  // namespace kelvane::core
