#pragma once

#include <QDialog>
#include <QString>
#include <cstddef>
#include <filesystem>

class QLineEdit;
class QPushButton;

namespace kelvane::core {
class CoreState;
enum class TextId : std::size_t;
}  // namespace kelvane::core

namespace kelvane::desktop {

class MsgForm;

// The contact dialog (TFormNewEditAddr): a new contact, or the contact with
// UUID. OK stores it in PhoneBook.dat and closes only when that succeeded; a
// missing name, no number at all or a failed write keeps it open with a
// message. Its captions come from its language section, its messages from
// the language's texts.
class TFormNewEditAddr : public QDialog {
  Q_OBJECT

 public:
  explicit TFormNewEditAddr(core::CoreState& state, QWidget* parent = nullptr);
  ~TFormNewEditAddr() override;

  // What the showing edits; after OK, what was stored (trimmed).
  bool IsNew = true;
  long long UUID = 0;
  QString Name;
  QString PhoneNum1;
  QString PhoneNum2;
  QString Comment;

  void btnSureClick();
  MsgForm& Msg() { return *msg_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void StoreFields();
  QString Text(core::TextId id) const;

  core::CoreState& state_;
  std::filesystem::path file_;
  MsgForm* msg_;
  QLineEdit* editName_;
  QLineEdit* editPhoneNum1_;
  QLineEdit* editPhoneNum2_;
  QLineEdit* editComment_;
};

}  // namespace kelvane::desktop
