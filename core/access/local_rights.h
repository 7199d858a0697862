#pragma once

namespace kelvane::core {

class CoreState;

// Roles of the local operator login.
inline constexpr int kAdministratorRole = 0;
inline constexpr int kViewerRole = 1;

// Who sits at the console, as the local rights see it.
struct LocalLogin {
  bool protection = false;  // [LocalAccount] Enable
  bool logged_in = false;   // somebody logged in since the last logout
  int role = kAdministratorRole;
  bool permit_exit = false;  // [LocalAccount] PermitExitWhenLogout
};

// The current login state and settings. Any thread.
LocalLogin LocalLoginOf(const CoreState& state);

// Changes to lines, devices and records: allowed when protection is off, or
// when somebody is logged in who is not a viewer.
bool LocalChangesAllowed(const LocalLogin& login);
bool LocalChangesAllowed(const CoreState& state);

// What the desktop offers in a login state. Locked (protection on, nobody
// logged in): the live view, and exit when permitted. A viewer: the live
// view, the search page and exit. Otherwise everything.
struct LocalAccess {
  bool locked = false;        // only the live view: the window switches to it
  bool settings = true;       // the system settings
  bool exit = true;           // exit from the tool bar, the File menu and the tray
  bool data_files = true;     // backup, import, export, the recorder's folder
  bool record_path = true;    // the recording-path pane is shown
  bool account_menu = true;   // the local-account submenu
  bool pages = true;          // web users, agents, statistics, report, phone book
  bool line_settings = true;  // the live view's channel and device settings
  bool log_delete = true;     // deleting log files
  bool search = true;         // the search page
};
LocalAccess LocalAccessOf(const LocalLogin& login);

}  // namespace kelvane::core
