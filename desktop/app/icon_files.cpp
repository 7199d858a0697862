// Writes Sorvic's icon as the PNG files of the desktop's icon theme:
// icon_files FOLDER makes FOLDER/<n>x<n>/apps/sorvic.png for each size.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "app_icon.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: icon_files FOLDER\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString root = QString::fromLocal8Bit(argv[1]);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
    const QString file = folder + QStringLiteral("/sorvic.png");
    if (!QDir().mkpath(folder) || !kelvane::desktop::AppIconImage(size).save(file, "PNG")) {
      std::fprintf(stderr, "icon_files: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
