#include "file_choosers.h"

#include <QFileDialog>
#include <QRegularExpression>

namespace kelvane::desktop {
namespace {

// The extension of a filter's first pattern ("Text (*.txt *.log)" gives
// "txt"); empty when it names none.
QString FilterSuffix(const QString& filter) {
  static const QRegularExpression pattern(QStringLiteral("\\*\\.([^\\s;)*?]+)"));
  const QRegularExpressionMatch match = pattern.match(filter);
  return match.hasMatch() ? match.captured(1) : QString();
}

QString RunFileDialog(QWidget* parent, const SaveFileRequest& request,
                      QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent);
  dialog.setObjectName(request.object_name);
  dialog.setAcceptMode(mode);
  if (mode == QFileDialog::AcceptOpen) dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(request.filters);
  dialog.setDefaultSuffix(request.default_suffix);
  // A name typed without an extension gets the chosen filter's, which also
  // decides what is written.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
    const QString suffix = FilterSuffix(f);
    if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
  });
  if (!request.file_name.isEmpty()) dialog.selectFile(request.file_name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

}  // namespace

QStringList QtFilters(const QString& pairs) {
  const QStringList parts = pairs.split(QLatin1Char('|'));
  QStringList filters;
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

}  // namespace kelvane::desktop
