#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "core/config/message_texts.h"
#include "core/model/snapshot.h"

class QAbstractButton;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kelvane::desktop {

class ConfForm;
class MsgForm;

// One folder list of the settings dialog with its editors: the new-folder
// edit and its browse button, add, delete, replace and move. Recording
// folders that are missing may be created on the user's word; search
// folders must exist. Changes stay in the list until the dialog saves it.
class FolderListEditor : public QObject {
  Q_OBJECT

 public:
  struct Controls {
    QListWidget* list;
    QLineEdit* edit;
    QAbstractButton* browse;
    QPushButton* add;
    QPushButton* del;
    QPushButton* replace;
    QPushButton* up;
    QPushButton* down;
  };
  struct Dialogs {
    const core::Snapshot<core::MessageTexts>& texts;
    MsgForm& msg;
    ConfForm& conf;
    // Asks for a folder under a title; empty when none was chosen.
    const std::function<QString(const QString& title)>& choose_folder;
  };

  FolderListEditor(Controls controls, Dialogs dialogs, bool create_missing,
                   core::TextId browse_title, QObject* parent);

  // Shows the non-blank entries (trimmed), the first one selected; not edited.
  void Show(const std::vector<std::string>& folders);
  std::vector<std::string> Entries() const;
  bool Edited() const { return edited_; }
  // Appends folders as they are (creating missing ones when the user says
  // so; a failed creation is reported and the folder added all the same).
  void AppendCreating(const std::vector<std::string>& folders);

 private:
  void Browse();
  void EditChanged();
  void ListClicked();
  void Add();
  void Delete();
  void Replace();
  void Move(int step);
  // True when the folder may go into the list: created, or the user chose
  // not to create it; a failed creation is reported and gives `keep_on_failure`.
  bool AskCreate(const QString& folder, bool keep_on_failure);
  void AfterAppend();
  QString Text(core::TextId id) const;

  Controls c_;
  Dialogs dialogs_;
  bool create_missing_;
  core::TextId browse_title_;
  bool edited_ = false;
  bool text_set_ = false;  // the editor itself put a path into the edit
};

}  // namespace kelvane::desktop
