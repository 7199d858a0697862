// The log viewer and the disk-space view.
#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <mutex>
#include <string>
#include <vector>

#include "common_dialogs.h"
#include "core/access/local_rights.h"
#include "core/config/language_file.h"
#include "desktop_fixture.h"
#include "disk_form.h"
#include "language_applier.h"
#include "platform/disks.h"
#include "qt_text.h"
#include "view_or_print_log_form.h"

namespace kelvane::desktop::testing {
namespace {

namespace fs = std::filesystem;

// Holds one log form on the fixture's state. The form is a member of the derived class, so it is
// built after state_ and destroyed before it.
class LogViewerTest : public DesktopTest {
 protected:
  // Three files count as daily logs, one of them in a subfolder and with a capital extension.
  // notes.log is the odd one out, which must be neither listed nor deleted.
  void WriteLogs() {
    for (const char* file : {"Logs/2026-03-01 Logs.txt", "Logs/2026-03-01 WebLogs.txt",
                             "Logs/old/2025-12-31 Logs.TXT", "Logs/notes.log"})
      home_.Write(file, "09:00:00 started\n");
  }
  QStringList Listed() {
    QStringList names;
    auto* list = Find<QTreeWidget>(form_, "lvLogFile");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      names << list->topLevelItem(i)->text(0);
    return names;
  }
  bool Enabled(const char* button) { return Find<QPushButton>(form_, button)->isEnabled(); }
  void SelectAll() { Find<QTreeWidget>(form_, "lvLogFile")->selectAll(); }
  // Call this before the click that raises the question: the answer has to be waiting when the
  // dialog appears.
  void AnswerYes() {
    WhenShown(form_.Conf(), [this] { Find<QPushButton>(form_.Conf(), "btnSure")->click(); });
  }
  void LogInAsViewer() {
    state_->SystemSettings.update([](core::Settings& s) { s.LocalAccount.Enable = true; });
    state_->LocalOperatorRole = core::kViewerRole;
    state_->LocalLoggedIn = true;
  }

  TViewOrPrintLogForm form_{*state_};
};

TEST_F(LogViewerTest, ListsTheDailyLogsOfTheFolderAndItsSubfolders) {
  form_.FormShow();
  EXPECT_TRUE(Listed().isEmpty());  // no Logs folder yet
  for (const char* button : {"btnView", "btnPrint", "btnDelete"})
    EXPECT_FALSE(Enabled(button)) << button;
  WriteLogs();
  form_.FormShow();
  // The extension is cut off whatever its case, files of the folder itself come before those of
  // the subfolder, and notes.log is missing.
  EXPECT_EQ(Listed(),
            (QStringList{QStringLiteral("2026-03-01 Logs"), QStringLiteral("2026-03-01 WebLogs"),
                         QStringLiteral("2025-12-31 Logs")}));
  SelectAll();
  for (const char* button : {"btnView", "btnPrint", "btnDelete"})
    EXPECT_TRUE(Enabled(button)) << button;
}

TEST_F(LogViewerTest, DeletesTheSelectedFilesAndSkipsThoseGoneMeanwhile) {
  WriteLogs();
  form_.FormShow();
  SelectAll();
  // The file goes after it was listed and selected. Deleting must carry on past it, and its row
  // must vanish with the others.
  fs::remove(home_ / "Logs" / "2026-03-01 WebLogs.txt");
  AnswerYes();
  Find<QPushButton>(form_, "btnDelete")->click();
  EXPECT_TRUE(Listed().isEmpty());
  EXPECT_FALSE(fs::exists(home_ / "Logs" / "2026-03-01 Logs.txt"));
  EXPECT_FALSE(fs::exists(home_ / "Logs" / "old" / "2025-12-31 Logs.TXT"));
  EXPECT_TRUE(fs::exists(home_ / "Logs" / "notes.log"));
  EXPECT_FALSE(Enabled("btnDelete"));
}

TEST_F(LogViewerTest, AViewerCannotDeleteEvenWithTheButtonEnabled) {
  WriteLogs();
  form_.FormShow();
  SelectAll();
  ASSERT_TRUE(Enabled("btnDelete"));
  LogInAsViewer();
  // No question is asked: the handler checks the rule itself.
  bool asked = false;
  // If the question did come up it would be answered with yes, so a broken rule shows as a failed
  // check and not as a test that hangs.
  WhenShown(form_.Conf(), [&] {
    asked = true;
    Find<QPushButton>(form_.Conf(), "btnSure")->click();
  });
  // The handler is called directly, because a click on a disabled button does nothing and would
  // hide whether the handler refuses.
  form_.btnDeleteClick();
  EXPECT_FALSE(asked);
  EXPECT_EQ(Listed().size(), 3);
  EXPECT_TRUE(fs::exists(home_ / "Logs" / "2026-03-01 Logs.txt"));
  // Showing the form again brings the buttons in line with the role: a viewer may print but not
  // delete.
  form_.FormShow();
  SelectAll();
  EXPECT_FALSE(Enabled("btnDelete"));
  EXPECT_TRUE(Enabled("btnPrint"));
}

TEST_F(LogViewerTest, PrintsTheLogsText) {
  // One line holds Chinese text, so printing has to cope with more than ASCII. Only the size of
  // the PDF is checked, not how the text looks.
  home_.Write("Logs/2026-03-01 Logs.txt", "09:00:00 started\n09:00:01 日志\n");
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(ToQString((home_ / "log.pdf").string()));
  EXPECT_TRUE(TViewOrPrintLogForm::PrintLogFile(home_ / "Logs" / "2026-03-01 Logs.txt", printer));
  EXPECT_GT(fs::file_size(home_ / "log.pdf"), 0u);
  EXPECT_FALSE(TViewOrPrintLogForm::PrintLogFile(home_ / "Logs" / "none.txt", printer));
}

TEST_F(DesktopTest, TheDiskViewListsFileSystemsAndChartsTheSelectedOne) {
  TDiskForm form(*state_);
  form.FormShow();
  auto* list = Find<QTreeWidget>(form, "lvDisk");
  ASSERT_GT(list->topLevelItemCount(), 0);
  // No recording folder is set: the file system of the home folder, when it
  // is listed, is marked as the default one.
  int home_drives = 0;
  // The count may be zero, when the home folder's file system is not among the listed ones; then
  // no row may carry the mark.
  for (const platform::Drive& drive : platform::mounted_drives())
    if (platform::same_drive(drive.mount_point, home_.path())) ++home_drives;
  int defaults = 0;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    // The mount point names the file system.
    EXPECT_TRUE(item->text(TDiskForm::kDrive).startsWith(QLatin1Char('/')));
    EXPECT_NE(item->text(TDiskForm::kDrive), QStringLiteral("/proc"));
    if (item->text(TDiskForm::kRecPath) == QStringLiteral("默认")) ++defaults;
  }
  EXPECT_EQ(defaults, home_drives);
  // A recording folder (not made yet) marks its file system as set instead.
  {
    // The lock is held for the assignment alone and released before FormShow, which runs on this
    // same thread and would block if it took the lock too.
    std::lock_guard lock(state_->RecordDirsLock);
    state_->RecordDirs = {(home_ / "Recordings").string()};
  }
  form.FormShow();
  int set = 0;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QString mark = list->topLevelItem(i)->text(TDiskForm::kRecPath);
    // One set folder is enough to take the default mark off every row, whether or not its file
    // system is listed.
    EXPECT_NE(mark, QStringLiteral("默认"));
    if (mark == QStringLiteral("已设置")) ++set;
  }
  EXPECT_EQ(set, home_drives);
  ASSERT_EQ(form.Series().count(), 2);
  // Each slice shows its size, with one blank before the unit; the legend
  // names it with its size.
  const QRegularExpression size(QStringLiteral("^\\d+(\\.\\d\\d)? [MG]B$"));
  // The pattern takes the whole label: "512 MB" and "1.00 GB" match, "12.5 GB" does not, since
  // decimals come in twos or not at all.
  EXPECT_TRUE(form.Series().slices()[0]->label().contains(size));
  EXPECT_TRUE(form.Series().slices()[0]->isLabelVisible());
  const QList<QLegendMarker*> legend =
      Find<QChartView>(form, "Chart1")->chart()->legend()->markers(&form.Series());
  ASSERT_EQ(legend.size(), 2);
  // Slice 0 is the used space and slice 1 the free space. The legend repeats the slice's own
  // label, so the two can't show different sizes.
  EXPECT_EQ(legend[0]->label(), QStringLiteral("已用空间: ") + form.Series().slices()[0]->label());
  EXPECT_EQ(legend[1]->label(), QStringLiteral("可用空间: ") + form.Series().slices()[1]->label());
  EXPECT_EQ(form.Series().slices()[1]->color(), QColor(255, 0, 255));
  EXPECT_EQ(Find<QChartView>(form, "Chart1")->chart()->title(),
            list->topLevelItem(0)->text(TDiskForm::kDrive));
  // A folder that cannot be measured empties the chart.
  form.ShowDriveChart("/proc");
  // Title and slices go together, so figures of the former file system can't be taken for those of
  // the new folder.
  EXPECT_EQ(Find<QChartView>(form, "Chart1")->chart()->title(), QString());
  EXPECT_EQ(form.Series().count(), 0);
}

// Each line of the two windows' sections names a component that takes its value.
TEST_F(DesktopTest, BothLanguageFilesTranslateTheLogViewerAndTheDiskView) {
  TViewOrPrintLogForm log_form(*state_);
  TDiskForm disk_form(*state_);
  // Both forms are kept from one language to the next, so each language has to replace the
  // captions left by the one before.
  ForEachShippedLanguage([&](const core::TLanguageFile& language) {
    for (QWidget* form : {static_cast<QWidget*>(&log_form), static_cast<QWidget*>(&disk_form)})
      ExpectSectionApplies(*form, language);
    // The list's headers are checked after this call. The percent header is put together from "% "
    // and the translated header of the free column, so it follows that column's wording.
    disk_form.TranslateCaptions(language);
    auto* list = Find<QTreeWidget>(disk_form, "lvDisk");
    EXPECT_FALSE(list->headerItem()->text(TDiskForm::kRecPath).isEmpty());
    EXPECT_EQ(list->headerItem()->text(TDiskForm::kPercent),
              QStringLiteral("% ") + list->headerItem()->text(TDiskForm::kFree));
  });
}

}  // namespace
}  // namespace kelvane::desktop::testing
