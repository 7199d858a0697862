// Sorvic, the call recorder's main program.
#include <QApplication>
#include <QCommandLineParser>
#include <QSessionManager>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app_icon.h"
#include "core/accounts/users_table.h"
#include "core/config/home_folder.h"
#include "core/config/locale_language.h"
#include "core/config/version.h"
#include "core/devices/library_adapters.h"
#include "core/recorder/recorder.h"
#include "core/recorder/recorder_thread.h"
#include "core/state/core_state.h"
#include "main_window.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "program_name.h"
#include "program_windows.h"
#include "qt_text.h"
#include "single_instance.h"
#include "termination_signals.h"
#include "web/web_access.h"
#include "web/web_site.h"

namespace {

namespace core = kelvane::core;
namespace desktop = kelvane::desktop;
namespace web = kelvane::web;

bool HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// Resources beside the program, else where the installation put them (the
// data folder next to the program's folder), else those of the source tree.
std::filesystem::path ResourcesFolder(const std::filesystem::path& program_dir) {
  for (const std::filesystem::path& folder :
       {program_dir / "resources", program_dir.parent_path() / KELVANE_INSTALLED_RESOURCES}) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return folder;
  }
  return KELVANE_RESOURCES_DIR;
}

// Reads the program's options; Qt has taken its own (such as -platform) out
// of the arguments already. Gives the exit code when the program ends here:
// 0 after --help or --version, 2 after a wrong argument.
std::optional<int> ReadOptions(QCommandLineParser& parser, const QCommandLineOption& home) {
  // "-logon" is one option, as the autostart entry writes it; only the
  // autostart entry gives it, so help does not list it.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(QStringLiteral("Sorvic, the call recorder."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  parser.addOption(home);
  QCommandLineOption logon(QStringLiteral("logon"), QStringLiteral("Started at logon."));
  logon.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(logon);
  const bool parsed = parser.parse(QApplication::arguments());
  if (!parsed || !parser.positionalArguments().isEmpty()) {
    const QString error =
        parsed ? QStringLiteral("unexpected argument ") + parser.positionalArguments().constFirst()
               : parser.errorText();
    std::fprintf(stderr, "sorvic: %s\n%s", desktop::ToUtf8(error).c_str(),
                 desktop::ToUtf8(parser.helpText()).c_str());
    return 2;
  }
  if (parser.isSet(help)) {
    std::fputs(desktop::ToUtf8(parser.helpText()).c_str(), stdout);
    return 0;
  }
  if (parser.isSet(version)) {
    std::printf("sorvic %s\n", core::kProgramVersion);
    return 0;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
  // The recorder (and its web server) also runs on a machine without a display.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const bool offscreen = (platform == nullptr || *platform == '\0') && !HasDisplay();
  if (offscreen) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("sorvic"));
  // The desktop's menu entry and the windows' icon and title name the program.
  QApplication::setApplicationDisplayName(QLatin1String(desktop::kProgramName));
  QGuiApplication::setDesktopFileName(QStringLiteral("sorvic"));
  QApplication::setWindowIcon(desktop::AppIcon());
  QApplication::setApplicationVersion(QLatin1String(core::kProgramVersion));
  QCommandLineParser options;
  const QCommandLineOption home_option(QStringLiteral("home"),
                                       QStringLiteral("Home folder (else $SORVIC_HOME, else "
                                                      "$XDG_DATA_HOME/sorvic)."),
                                       QStringLiteral("DIR"));
  if (const auto exit_code = ReadOptions(options, home_option)) return *exit_code;
  if (offscreen)
    std::fprintf(stderr, "sorvic: no display found; running on Qt's offscreen platform\n");
  QApplication::setQuitOnLastWindowClosed(false);
  // A stop from the system waits in the event loop for the orderly shutdown.
  desktop::TerminationSignals termination;

  desktop::SingleInstance guard(desktop::SingleInstance::DefaultFolder(),
                                QApplication::applicationFilePath());
  if (!guard.Start()) {
    std::fprintf(stderr,
                 "sorvic: another Sorvic of this user is running; it was asked to show its "
                 "window, and this one ends\n");
    return 0;
  }

  const std::filesystem::path home =
      core::ResolveHomeFolder(desktop::ToUtf8(options.value(home_option)));
  const std::filesystem::path program_dir = desktop::ToUtf8(QApplication::applicationDirPath());
  kelvane::platform::SecretBox secrets;
  core::CoreState state(home, secrets, kelvane::platform::system_clock());
  if (auto error = state.InitGlobals()) {
    std::fprintf(stderr, "sorvic: %s\n", error->c_str());
    return 1;
  }
  if (const std::error_code ec = core::CopyMissingResources(ResourcesFolder(program_dir), home))
    std::fprintf(stderr, "sorvic: copying resources: %s\n", ec.message().c_str());

  // The web server outlives the recorder, whose start-up and shut-down run it.
  web::WebAccess web_access(state);
  core::Recorder recorder(state, secrets, core::LibraryAdapters(),
                          kelvane::platform::system_clock());
  // The web's login, record pages and live pages, started and stopped by the recorder.
  web::WebSite web_site(recorder, web_access, kelvane::platform::system_clock());
  // The recorder ticks on a thread of its own, so that no tick holds the window.
  core::RecorderThread recorder_thread(recorder);
  // The web accounts, in Users.dat or in the server database: the recorder's
  // one table, which the web's login reads and whose changes end web sessions.
  const core::UsersTable& users = recorder.Users();
  desktop::MainWindow window(recorder, QApplication::arguments(), nullptr, &recorder_thread);
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    std::fprintf(stderr, "sorvic: offscreen: the language choice at start is not shown\n");
    window.SetUnattended(true);
    window.SetLocaleLanguage(desktop::ToQString(core::LocaleLanguage()));
  }
  const desktop::ProgramWindows windows(recorder, users, window, &recorder_thread);
  QObject::connect(&guard, &desktop::SingleInstance::restoreRequested, &window,
                   &desktop::MainWindow::RestoreFromTray);
  QObject::connect(&termination, &desktop::TerminationSignals::terminationRequested, &window,
                   &desktop::MainWindow::EndSession);
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                   [&window](QSessionManager& manager) {
                     if (!window.QueryEndSession() && manager.allowsInteraction()) manager.cancel();
                   });
  QObject::connect(&window, &desktop::MainWindow::left, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  std::fprintf(stderr, "sorvic: home folder %s\n", home.c_str());
  // The start-up runs inside show(); a stop from the system during one of its
  // dialogs has already left in order then.
  window.show();
  if (window.HasLeft()) return 0;
  return QApplication::exec();
}
