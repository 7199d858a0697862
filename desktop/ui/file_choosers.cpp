/*
 * Runs the modal file and folder choosers and makes them share one starting folder. The folder is
 * kept as a dynamic property on the topmost parent widget, so dialogs opened from different
 * windows under it see the same value. Each chooser asks StartFolder where to open and stores the
 * folder of an accepted choice; a cancel leaves the stored one alone.
 */
#include "file_choosers.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVariant>

namespace kelvane::desktop {
namespace {

// The extension of a filter's first pattern ("Text (*.txt *.log)" gives
// "txt"); empty when it names none.
QString FilterSuffix(const QString& filter) {
  // The name stops at a blank, semicolon, bracket or wildcard, so "All (*.*)" has no match and
  // gives an empty text.
  static const QRegularExpression pattern(QStringLiteral("\\*\\.([^\\s;)*?]+)"));
  const QRegularExpressionMatch match = pattern.match(filter);
  return match.hasMatch() ? match.captured(1) : QString();
}

constexpr char kLastFolder[] = "kelvaneLastFolder";

// The program's first window, which holds the folder last chosen.
QWidget* RootOf(QWidget* widget) {
  while (widget != nullptr && widget->parentWidget() != nullptr)
    widget = widget->parentWidget();
  return widget;
}

void RememberFolder(QWidget* parent, const QString& folder) {
  // Without a parent there is nowhere to store the folder, and an empty one means the dialog was
  // cancelled.
  if (QWidget* root = RootOf(parent); root != nullptr && !folder.isEmpty())
    root->setProperty(kLastFolder, folder);
}

void RememberFolderOf(QWidget* parent, const QString& file) {
  if (!file.isEmpty()) RememberFolder(parent, QFileInfo(file).absolutePath());
}

QString RunFileDialog(QWidget* parent, const SaveFileRequest& request,
                      QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent);
  dialog.setObjectName(request.object_name);
  dialog.setDirectory(StartFolder(parent));
  dialog.setAcceptMode(mode);
  if (mode == QFileDialog::AcceptOpen) dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(request.filters);
  dialog.setDefaultSuffix(request.default_suffix);
  // A name typed without an extension gets the chosen filter's, which also
  // decides what is written.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
    const QString suffix = FilterSuffix(f);
    // A filter without an extension keeps the suffix set before. Until the user picks a filter,
    // the request's own suffix holds.
    if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
  });
  if (!request.file_name.isEmpty()) dialog.selectFile(request.file_name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  RememberFolderOf(parent, dialog.selectedFiles().front());
  return dialog.selectedFiles().front();
}

}  // namespace

QStringList QtFilters(const QString& pairs) {
  const QStringList parts = pairs.split(QLatin1Char('|'));
  QStringList filters;
  // Takes description and patterns in pairs: "Text|*.txt;*.log" becomes "Text (*.txt *.log)". A
  // last part without a partner, as after a closing bar, is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString patterns =
        parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' ')).trimmed();
    QString description = parts[i].trimmed();
    if (!description.contains(QLatin1Char('(')))
      description += QStringLiteral(" (") + patterns + QLatin1Char(')');
    filters.push_back(description);
  }
  return filters;
}

QString DefaultSaveFile(QWidget* parent, const SaveFileRequest& request) {
  return RunFileDialog(parent, request, QFileDialog::AcceptSave);
}

QString DefaultOpenFile(QWidget* parent, const SaveFileRequest& request) {
  return RunFileDialog(parent, request, QFileDialog::AcceptOpen);
}

QString ChooseFolderIn(QWidget* parent, const QString& caption) {
  const QString folder = QFileDialog::getExistingDirectory(parent, caption, StartFolder(parent));
  RememberFolder(parent, folder);
  return folder;
}

QString ChooseSaveFileIn(QWidget* parent, const QString& proposed, const QString& filter_pairs) {
  const QString file =
      QFileDialog::getSaveFileName(parent, {}, QDir(StartFolder(parent)).filePath(proposed),
                                   QtFilters(filter_pairs).join(QStringLiteral(";;")));
  RememberFolderOf(parent, file);
  return file;
}

QString StartFolder(QWidget* parent) {
  const QWidget* root = RootOf(parent);
  const QString last = root != nullptr ? root->property(kLastFolder).toString() : QString();
  // The folder is checked on each call, since it may have been deleted or unmounted after it was
  // stored.
  return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

}  // namespace kelvane::desktop
