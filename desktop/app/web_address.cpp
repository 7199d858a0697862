/*
 * Decides from an address's text alone, with no network access, whether it is a usable web address
 * and whether its host lies outside the reserved names.
 */
#include "web_address.h"

#include <QUrl>

namespace kelvane::desktop {

bool IsWebAddress(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool IsConfiguredAddress(const QString& address) {
  if (!IsWebAddress(address)) return false;
  const QString host = QUrl(address.trimmed()).host().toLower();
  // The added dot makes the match stop at a label border: "shop.example.com" is refused, while
  // "myexample.com" passes.
  for (const char* reserved : {"example.com", "example.org", "example.net"})
    if (host == QLatin1String(reserved) ||
        host.endsWith(QLatin1Char('.') + QLatin1String(reserved)))
      return false;
  for (const char* domain : {".example", ".invalid", ".test", ".localhost"})
    if (host.endsWith(QLatin1String(domain))) return false;
  return true;
}

}  // namespace kelvane::desktop
