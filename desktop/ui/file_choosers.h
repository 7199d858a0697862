#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kelvane::desktop {

// What a file dialog is asked for: its object name, filters as Qt writes
// them, the suffix added to a name typed without one, and the name it starts
// with.
struct SaveFileRequest {
  QString object_name;  // SaveDialogCallLog, SaveDialog1, OpenDialog1
  QStringList filters;
  QString default_suffix;
  QString file_name;
};

// "Text (*.txt)|*.txt|..." as Qt's filters: the description, with the
// patterns added in brackets when it does not show them already.
QStringList QtFilters(const QString& pairs);

// The modal save and open dialogs; a cancel gives an empty text.
QString DefaultSaveFile(QWidget* parent, const SaveFileRequest& request);
QString DefaultOpenFile(QWidget* parent, const SaveFileRequest& request);

}  // namespace kelvane::desktop
