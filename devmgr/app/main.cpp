#include <QApplication>
#include <QSettings>

#include "main_window.h"
#include "settings.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Kelvane"));
  QApplication::setApplicationName(QStringLiteral("pravik"));
  QApplication::setApplicationDisplayName(QStringLiteral("Pravik"));

  const QSettings settings;
  kelvane::devmgr::MainWindow window(kelvane::devmgr::DiscoveryOptions{},
                                     kelvane::devmgr::default_login_word(settings));
  window.show();
  return QApplication::exec();
}
