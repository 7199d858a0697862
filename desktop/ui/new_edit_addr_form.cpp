/*
 * Runs the dialog that adds a phone book contact or edits one. The mode flag and the contact's
 * values must be set before the dialog is shown, because showing it is what fills the boxes.
 * Confirming checks the boxes, copies them back into the dialog's fields and writes the contact to
 * the file. The dialog is accepted only when that write succeeds; a failed check or write leaves
 * it open with the typed text, and cancelling writes nothing.
 */
#include "new_edit_addr_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

#include "common_dialogs.h"
#include "core/config/home_folder.h"
#include "core/db/phone_book_table.h"
#include "core/state/core_state.h"
#include "qt_text.h"

namespace kelvane::desktop {

using core::TextId;

namespace {

// Hands back the same pointer with its own type, so a widget can be created, named and passed on
// in one expression.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

QLineEdit* NamedEdit(const char* name, QWidget* parent) {
  return Named(new QLineEdit(parent), name);
}

}  // namespace

// The dialog is the parent of its widgets, so Qt deletes them with it. `state` is held by
// reference and must outlive the dialog, while the file path is worked out once, here.
TFormNewEditAddr::TFormNewEditAddr(core::CoreState& state, QWidget* parent)
    : QDialog(parent), state_(state), file_(state.AppDir / core::kSystemFolder / "PhoneBook.dat") {
  setObjectName(QStringLiteral("TFormNewEditAddr"));
  msg_ = new MsgForm(state_.Texts, this);
  editName_ = NamedEdit("editName", this);
  editPhoneNum1_ = NamedEdit("editPhoneNum1", this);
  editPhoneNum2_ = NamedEdit("editPhoneNum2", this);
  editComment_ = NamedEdit("editComment", this);
  // Digits, '.' and deletion only; the validator checks pasted text as well.
  for (QLineEdit* number : {editPhoneNum1_, editPhoneNum2_})
    number->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), number));
  auto* fields = new QFormLayout;
  fields->addRow(Named(new QLabel(QStringLiteral("联系人姓名:"), this), "labelName"), editName_);
  fields->addRow(Named(new QLabel(QStringLiteral("电话号码1:"), this), "labelPhoneNum1"),
                 editPhoneNum1_);
  fields->addRow(Named(new QLabel(QStringLiteral("电话号码2:"), this), "labelPhoneNum2"),
                 editPhoneNum2_);
  fields->addRow(Named(new QLabel(QStringLiteral("备注:"), this), "labelComment"), editComment_);
  auto* sure = new QPushButton(QStringLiteral("确定"), this);
  sure->setObjectName(QStringLiteral("btnSure"));
  sure->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(sure);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  connect(sure, &QPushButton::clicked, this, &TFormNewEditAddr::btnSureClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormNewEditAddr::~TFormNewEditAddr() = default;

// Spontaneous show events come from the window system, for instance when a minimized window is
// restored. Filling the boxes then would throw away what the user has typed.
void TFormNewEditAddr::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TFormNewEditAddr::FormShow() {
  if (IsNew) {
    setWindowTitle(Text(TextId::PhoneBookNewContact));
    // The same dialog can be shown again, so text from the previous contact has to go.
    for (QLineEdit* edit : {editName_, editPhoneNum1_, editPhoneNum2_, editComment_})
      edit->clear();
    editName_->setFocus();
  } else {
    setWindowTitle(Text(TextId::PhoneBookEditContact));
    editName_->setText(Name);
    editPhoneNum1_->setText(PhoneNum1);
    editPhoneNum2_->setText(PhoneNum2);
    editComment_->setText(Comment);
  }
}

// Trims each value, so " Ann " becomes "Ann".
void TFormNewEditAddr::StoreFields() {
  Name = editName_->text().trimmed();
  PhoneNum1 = editPhoneNum1_->text().trimmed();
  PhoneNum2 = editPhoneNum2_->text().trimmed();
  Comment = editComment_->text().trimmed();
}

void TFormNewEditAddr::btnSureClick() {
  const QString caption = Text(TextId::MsgBoxAlerting);
  if (editName_->text().trimmed().isEmpty()) {
    msg_->ShowModal(caption, Text(TextId::PhoneBookNameEmpty), MessageKind::kWarning);
    return;
  }
  // One number is enough: an empty first box with 5550 in the second passes.
  if (editPhoneNum1_->text().trimmed().isEmpty() && editPhoneNum2_->text().trimmed().isEmpty()) {
    msg_->ShowModal(caption, Text(TextId::PhoneBookNumbersEmpty), MessageKind::kWarning);
    return;
  }
  StoreFields();
  // The members are filled by position and the last four are all text, so a swapped pair would
  // still compile.
  const core::Contact contact{UUID, ToUtf8(Name), ToUtf8(PhoneNum1), ToUtf8(PhoneNum2),
                              ToUtf8(Comment)};
  // An update of a missing file or of a row deleted meanwhile is a failure too.
  const bool stored =
      IsNew ? core::InsertContact(file_, contact) : core::UpdateContact(file_, contact);
  if (!stored) {
    msg_->ShowModal(Text(TextId::MsgBoxError), Text(TextId::LogOperationFail));
    return;
  }
  accept();
}

// Looks the text up on each call, so titles and messages follow the texts that the state holds at
// that moment.
QString TFormNewEditAddr::Text(TextId id) const {
  return ToQString((*state_.Texts.get())[id]);
}

}  // namespace kelvane::desktop
