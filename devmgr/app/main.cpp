#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>
#include <cstdio>
#include <optional>

#include "main_window.h"
#include "settings.h"

namespace {

// Reads the program's options; Qt has taken its own (such as -platform) out
// of the arguments already. Gives the exit code when the program ends here:
// 0 after --help or --version, 2 after a wrong argument.
std::optional<int> ReadOptions() {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Pravik finds the recording boxes on the local network and gives them new "
                     "IP settings."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const bool parsed = parser.parse(QApplication::arguments());
  if (!parsed || !parser.positionalArguments().isEmpty()) {
    const QString error =
        parsed ? QStringLiteral("unexpected argument ") + parser.positionalArguments().constFirst()
               : parser.errorText();
    std::fprintf(stderr, "pravik: %s\n%s", error.toUtf8().constData(),
                 parser.helpText().toUtf8().constData());
    return 2;
  }
  if (parser.isSet(help)) {
    std::fputs(parser.helpText().toUtf8().constData(), stdout);
    return 0;
  }
  if (parser.isSet(version)) {
    std::printf("pravik %s\n", KELVANE_VERSION);
    return 0;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Without a display Qt cannot open its window platform at all; the
  // options are still answered, on the offscreen platform.
  const bool no_display = qEnvironmentVariableIsEmpty("DISPLAY") &&
                          qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
                          qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
  if (no_display) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Kelvane"));
  QApplication::setApplicationName(QStringLiteral("pravik"));
  QApplication::setApplicationDisplayName(QStringLiteral("Pravik"));
  QApplication::setApplicationVersion(QStringLiteral(KELVANE_VERSION));
  if (const auto exit_code = ReadOptions()) return *exit_code;
  if (no_display) {
    std::fputs("pravik: no display; the device manager needs a desktop to show its window.\n",
               stderr);
    return 1;
  }

  const QSettings settings;
  kelvane::devmgr::MainWindow window(kelvane::devmgr::DiscoveryOptions{},
                                     kelvane::devmgr::default_login_word(settings));
  window.show();
  return QApplication::exec();
}
