// The file dialogs of the program's windows: the first opens in the user's
// home folder, the next ones in the folder last chosen in any window.
#include "file_choosers.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>
#include <functional>

#include <gtest/gtest.h>

#include "qt_text.h"
#include "temp_folder.h"

namespace kelvane::desktop {
namespace {

// Runs `choose` while answering the file dialog it opens with `answer`;
// gives the folder the dialog opened in.
QString OpenedFolder(const std::function<void()>& choose, const QString& answer) {
  QString opened;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    poll.stop();
    opened = dialog->directory().absolutePath();
    dialog->selectFile(answer);
    static_cast<QDialog*>(dialog)->accept();  // as its OK button does
  });
  poll.start();
  choose();
  return opened;
}

TEST(FileChoosers, DialogsOpenInTheHomeFolderThenInTheFolderLastChosen) {
  const test_support::TempFolder folder("file_choosers");
  QWidget window;
  QWidget page(&window);
  const QString chosen = ToQString((folder.path() / "calls.txt").string());
  QString saved;
  EXPECT_EQ(OpenedFolder(
                [&] {
                  saved = DefaultSaveFile(&page, {QStringLiteral("SaveDialog1"), {}, {}, {}});
                },
                chosen),
            QDir::homePath());
  EXPECT_EQ(saved, chosen);
  // Another dialog over the same window, from another page of it, opens there.
  QWidget other_page(&window);
  EXPECT_EQ(OpenedFolder([&] { ChooseSaveFileIn(&other_page, QStringLiteral("r.csv"), {}); },
                         ToQString((folder.path() / "r.csv").string())),
            ToQString(folder.path().string()));
  EXPECT_EQ(StartFolder(&window), ToQString(folder.path().string()));
  // A window that never chose opens in the home folder.
  QWidget fresh;
  EXPECT_EQ(StartFolder(&fresh), QDir::homePath());
}

}  // namespace
}  // namespace kelvane::desktop
