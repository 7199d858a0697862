#pragma once

#include <QPointer>
#include <QString>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include "core/config/text_format.h"
#include "main_page.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTreeView;

namespace kelvane::core {
class CoreState;
enum class TextId : std::size_t;
}  // namespace kelvane::core

namespace kelvane::desktop {

class ConfForm;
class ContactListModel;
class MsgForm;
class TFormNewEditAddr;

// The phone book page (TFramePhoneBook): searches, adds, edits and deletes
// the contacts of PhoneBook.dat and imports them from the first worksheet of
// a .xls, .xlsx or .csv file. The list is filled by searches only and changed
// in place by edits and deletions. Its texts are the language's, with the
// built-in ones where the language has none. User-interface
// thread only; an import reads and stores on a worker while the event loop
// runs on.
class TFramePhoneBook : public MainPage {
  Q_OBJECT

 public:
  // `addr_form` is the contact dialog; the page does without it once it is gone.
  TFramePhoneBook(core::CoreState& state, TFormNewEditAddr& addr_form, QWidget* parent = nullptr);
  ~TFramePhoneBook() override;

  void InitFrame() override;
  void ShowFrame() override;
  void TranslateCaptions(const core::TLanguageFile& language) override;

  void RunSearch();
  void btnNewClick();
  void btnEditClick();
  void DeleteSelected();
  void btnLoadClick();
  // Imports `file` (the choice of btnLoadClick) and reports the outcome;
  // returns once the import has ended. The number of contacts imported.
  int ImportFile(const QString& file);

  ContactListModel& Contacts() { return *contacts_; }
  MsgForm& Msg() { return *msg_; }
  ConfForm& Conf() { return *conf_; }

 private:
  void BuildWidgets();
  void SetHeaders();
  QString Text(core::TextId id) const;
  QString Format(core::TextId id, std::initializer_list<core::FormatArg> args) const;
  void UpdateSearchFields();
  void UpdateButtons();
  void UpdateStatus();
  std::vector<int> SelectedRows() const;

  core::CoreState& state_;
  QPointer<TFormNewEditAddr> addr_form_;
  std::filesystem::path file_;
  ContactListModel* contacts_;
  MsgForm* msg_;
  ConfForm* conf_;
  QCheckBox* checkByName_;
  QLineEdit* editName_;
  QCheckBox* checkByPhoneNum_;
  QLineEdit* editPhoneNum_;
  QCheckBox* checkByComment_;
  QLineEdit* editComment_;
  QPushButton* btnSearch_;
  QPushButton* btnNew_;
  QPushButton* btnEdit_;
  QPushButton* btnDel_;
  QPushButton* btnLoad_;
  QTreeView* lvPhoneBook_;
  QStatusBar* statusBar_;
  bool first_show_ = true;
};

}  // namespace kelvane::desktop
