#pragma once

#include <QDialog>
#include <memory>

#include "message_kind.h"

namespace Ui {
class NewEditUserForm;
}

namespace kelvane::core {
class CoreState;
class UsersTable;
struct RightsTicks;
}  // namespace kelvane::core

namespace kelvane::desktop {

class MsgForm;

// The web account dialog (TFormNewEditUser): a new account, or the account
// with ID as LoadUser read it. OK stores the account and closes only when
// that succeeded; an empty or taken name, an unreachable store or a failed
// write keeps it open with a message. The agent list shows while agent
// rights are in force. User-interface thread only.
class TFormNewEditUser : public QDialog {
  Q_OBJECT

 public:
  TFormNewEditUser(core::CoreState& state, const core::UsersTable& users,
                   QWidget* parent = nullptr);
  ~TFormNewEditUser() override;

  // Set by the page before each showing.
  bool IsNew = true;
  long long ID = 0;

  // "All", then one item per channel: its number and line name.
  void FillChannelList();
  // "All", then LoadAgentNames.
  void FillAgentList();
  // Appends the name of every agent of Agents.dat, by agent number; a
  // missing or unreadable file appends none.
  void LoadAgentNames();
  // Fills the dialog with the account ID; -1 when it cannot be read (no
  // store, no row, a channel item that is no number).
  int LoadUser();
  void checkAdminClick();
  void checkSearchClick();
  void btnSureClick();

  MsgForm& Msg() { return *msg_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  core::RightsTicks Ticks() const;
  void SetTicks(const core::RightsTicks& ticks);
  void ShowMessage(const QString& caption, const QString& text,
                   MessageKind kind = MessageKind::kByCaption);

  std::unique_ptr<Ui::NewEditUserForm> ui_;
  core::CoreState& state_;
  const core::UsersTable& users_;
  MsgForm* msg_;
};

}  // namespace kelvane::desktop
