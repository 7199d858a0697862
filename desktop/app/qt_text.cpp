/*
 * Both conversions pass the length explicitly, so views need no terminating null and embedded
 * nulls are kept.
 */
#include "qt_text.h"

#include <QByteArray>

namespace kelvane::desktop {

QString ToQString(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToUtf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace kelvane::desktop
