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

// The modal save and open dialogs; a cancel gives an empty text. Every
// dialog over the program's windows opens in the folder last chosen in one
// of them, else in the user's home folder, and remembers the folder chosen.
QString DefaultSaveFile(QWidget* parent, const SaveFileRequest& request);
QString DefaultOpenFile(QWidget* parent, const SaveFileRequest& request);
// The modal folder chooser.
QString ChooseFolderIn(QWidget* parent, const QString& caption);
// The save dialog of a file named `proposed`, with filters written as
// "Text (*.txt)|*.txt|..." (a language's filter text).
QString ChooseSaveFileIn(QWidget* parent, const QString& proposed, const QString& filter_pairs);

// Where the next dialog over `parent`'s windows opens.
QString StartFolder(QWidget* parent);

}  // namespace kelvane::desktop
