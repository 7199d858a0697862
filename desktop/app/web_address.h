#pragma once

#include <QString>

namespace kelvane::desktop {

// True for an absolute http or https address with a host: the only kind the
// web-site menu item hands to the desktop (a language file sets the address).
bool IsWebAddress(const QString& address);

}  // namespace kelvane::desktop
