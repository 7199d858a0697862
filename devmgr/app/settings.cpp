/*
 * Looks up the login word in the settings, with a fallback for a missing key.
 */
#include "settings.h"

#include <QSettings>

namespace kelvane::devmgr {

QString default_login_word(const QSettings& settings) {
  return settings.value(QStringLiteral("Box/DefaultLoginWord"), QStringLiteral("velko")).toString();
}

}  // namespace kelvane::devmgr
