#pragma once

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "main_page.h"

namespace Ui {
class UsersFrame;
}

namespace kelvane::core {
class CoreState;
class UsersTable;
}  // namespace kelvane::core

namespace kelvane::desktop {

class ConfForm;
class MsgForm;
class TFormNewEditUser;
class UserListModel;

// The users page (TMyUsersFrame): lists the web accounts and adds, edits and
// deletes them through the account dialog. The list is read by the refresh
// button and again after every change the page makes. Creating the page puts
// agent rights in force for the web accounts. User-interface thread only.
class TMyUsersFrame : public MainPage {
  Q_OBJECT

 public:
  // `user_form` is the account dialog; the page does without it once it is gone.
  TMyUsersFrame(core::CoreState& state, const core::UsersTable& users, TFormNewEditUser& user_form,
                QWidget* parent = nullptr);
  ~TMyUsersFrame() override;

  void InitFrame() override;
  void ShowFrame() override;
  void TranslateCaptions(const core::TLanguageFile& language) override;

  // 0, or -1 (an empty list) when the store cannot be opened.
  int LoadUsers();
  void UpdateStatus();
  void btnNewClick();
  void btnEditClick();
  void btnDelClick();

  UserListModel& Users() { return *users_model_; }
  MsgForm& Msg() { return *msg_; }
  ConfForm& Conf() { return *conf_; }

 private:
  void ConnectComponents();
  void UpdateButtons();
  std::vector<int> SelectedRows() const;
  void ShowError(const QString& text);

  std::unique_ptr<Ui::UsersFrame> ui_;
  core::CoreState& state_;
  const core::UsersTable& users_;
  QPointer<TFormNewEditUser> user_form_;
  UserListModel* users_model_;
  MsgForm* msg_;
  ConfForm* conf_;
};

}  // namespace kelvane::desktop
