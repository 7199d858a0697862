/*
 * Derives what the operator at the console may do from the protection setting, the login flag and
 * the role. The state is first copied into a plain LocalLogin, and the decisions work on that copy
 * alone.
 */
#include "core/access/local_rights.h"

#include "core/state/core_state.h"

namespace kelvane::core {

LocalLogin LocalLoginOf(const CoreState& state) {
  const auto settings = state.SystemSettings.get();
  // Braces evaluate from left to right, so the flag is loaded before the role, the reverse of the
  // order in which a login stores them.
  return {settings->LocalAccount.Enable, state.LocalLoggedIn.load(), state.LocalOperatorRole.load(),
          settings->LocalAccount.PermitExitWhenLogout};
}

bool LocalChangesAllowed(const LocalLogin& login) {
  return !login.protection || (login.logged_in && login.role != kViewerRole);
}

bool LocalChangesAllowed(const CoreState& state) {
  return LocalChangesAllowed(LocalLoginOf(state));
}

LocalAccess LocalAccessOf(const LocalLogin& login) {
  // Empty braces mean full access, because the field defaults grant it; a right added to
  // LocalAccess must also be named below to be withheld.
  if (!login.protection || (login.logged_in && login.role == kAdministratorRole)) return {};
  LocalAccess restricted{.locked = !login.logged_in,
                         .settings = false,
                         .exit = true,
                         .data_files = false,
                         .record_path = false,
                         .account_menu = false,
                         .pages = false,
                         .line_settings = false,
                         .log_delete = false,
                         .search = login.logged_in};
  // Exit stays offered while locked only when the settings permit it.
  if (restricted.locked) restricted.exit = login.permit_exit;
  return restricted;
}

}  // namespace kelvane::core
