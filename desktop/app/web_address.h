#pragma once

#include <QString>

namespace kelvane::desktop {

// True for an absolute http or https address with a host: the only kind the
// web-site menu item hands to the desktop (a language file sets the address).
bool IsWebAddress(const QString& address);

// A web address that names a real site: a web address whose host is not one
// of the names kept for examples and placeholders (example.com, .org, .net
// and the .example, .invalid, .test and .localhost domains).
bool IsConfiguredAddress(const QString& address);

}  // namespace kelvane::desktop
