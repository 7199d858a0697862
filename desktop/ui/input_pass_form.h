#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "common_dialogs.h"

namespace Ui {
class InputPassForm;
}

namespace kelvane::desktop {

// The local operator's password: in login mode the role and its password,
// in set-password mode a new password typed twice. OK needs a password that
// is not blank (and, when set, the same text twice); the texts are trimmed.
class InputPassForm : public QDialog {
  Q_OBJECT

 public:
  enum Mode : int { kLogin = 0, kSetPassword = 1 };

  InputPassForm(const TextsSnapshot& texts, QWidget* parent = nullptr);
  ~InputPassForm() override;

  // Shows the dialog modally; true on OK.
  bool Run(Mode mode);
  void SetMode(Mode mode) { mode_ = mode; }
  Mode CurrentMode() const { return mode_; }
  // The trimmed password and the chosen role (its list position).
  QString Password() const;
  int Role() const;
  // The role names (administrator, viewer), the choice kept.
  void SetRoleNames(const QString& administrator, const QString& viewer);

  void btnSureClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();

  std::unique_ptr<Ui::InputPassForm> ui_;
  const TextsSnapshot& texts_;
  MsgForm alert_;
  Mode mode_ = kLogin;
};

}  // namespace kelvane::desktop
