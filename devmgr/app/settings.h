#pragma once

#include <QString>

class QSettings;

namespace kelvane::devmgr {

// The boxes' built-in user name and password, used when the IP dialog's
// "default" box is ticked. Never logged.
QString default_login_word(const QSettings& settings);

}  // namespace kelvane::devmgr
