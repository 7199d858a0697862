// The screen tour's program: Qt's offscreen platform with one screen of the
// size KELVANE_TEST_SCREEN names ("1366x768", or "1920x1080@1.5" for a
// desktop that scales by 1.5), 1366x768 when it names none.
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

#include <gtest/gtest.h>

// Turns the requested screen size into Qt platform settings, then runs the GoogleTest cases and
// returns their result. The environment must be complete before QApplication is constructed,
// because Qt picks its platform plugin and scale factor there. GoogleTest takes its own flags out
// of argv first.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
  const QString screen =
      qEnvironmentVariable("KELVANE_TEST_SCREEN", QStringLiteral("1366x768")).trimmed();
  const QRegularExpressionMatch size =
      QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)(?:@([\\d.]+))?$")).match(screen);
  if (!size.hasMatch()) {
    std::fprintf(stderr, "KELVANE_TEST_SCREEN: %s is not WIDTHxHEIGHT[@SCALE]\n",
                 qPrintable(screen));
    return 2;
  }
  // Lives until main returns, so the configuration file outlasts the QApplication that uses it.
  QTemporaryDir config_dir;
  // Any other platform the caller has set stays in force, and the width and height are then only
  // checked for their form.
  if (platform.isEmpty() || platform == QLatin1String("offscreen")) {
    const QString config = config_dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write(QStringLiteral("{\"screens\": [{\"name\": \"laptop\", \"x\": 0, \"y\": 0, "
                              "\"width\": %1, \"height\": %2, \"logicalDpi\": 96, "
                              "\"logicalBaseDpi\": 96}]}")
                   .arg(size.captured(1), size.captured(2))
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", (QStringLiteral("offscreen:configfile=") + config).toUtf8());
  }
  if (!size.captured(3).isEmpty()) qputenv("QT_SCALE_FACTOR", size.captured(3).toUtf8());
  qputenv("KELVANE_AUDIO", "null");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
