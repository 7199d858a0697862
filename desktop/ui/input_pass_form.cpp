/*
 * Runs one password dialog in two modes. Run stores the mode before exec, because the show event
 * calls FormShow, which clears both password edits and shows the rows that mode needs. OK goes
 * through btnSureClick, which accepts valid input and otherwise leaves the dialog open; the caller
 * then reads Password and Role, which hold until the dialog is shown again.
 */
#include "input_pass_form.h"

#include "qt_text.h"
#include "ui_input_pass_form.h"

namespace kelvane::desktop {

using core::TextId;

InputPassForm::InputPassForm(const TextsSnapshot& texts, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::InputPassForm>()),
      texts_(texts),
      alert_(texts, this) {
  ui_->setupUi(this);
  connect(ui_->btnSure, &QPushButton::clicked, this, &InputPassForm::btnSureClick);
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because unique_ptr needs the complete Ui::InputPassForm to destroy it.
InputPassForm::~InputPassForm() = default;

bool InputPassForm::Run(Mode mode) {
  mode_ = mode;
  return exec() == QDialog::Accepted;
}

QString InputPassForm::Password() const {
  return ui_->editPass->text().trimmed();
}

int InputPassForm::Role() const {
  return ui_->comboOperator->currentIndex();
}

void InputPassForm::SetRoleNames(const QString& administrator, const QString& viewer) {
  if (ui_->comboOperator->count() < 2) return;
  // Changing the names in place keeps the current index; clearing and refilling would lose it.
  ui_->comboOperator->setItemText(0, administrator);
  ui_->comboOperator->setItemText(1, viewer);
}

void InputPassForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void InputPassForm::FormShow() {
  ui_->editPass->clear();
  ui_->editPassAgain->clear();
  const bool setting = mode_ == kSetPassword;
  ui_->labelInputPassAgain->setVisible(setting);
  ui_->editPassAgain->setVisible(setting);
  ui_->labelSelOperator->setVisible(!setting);
  ui_->comboOperator->setVisible(!setting);
  // Hidden rows of the layout take no room.
  adjustSize();
  if (ui_->comboOperator->currentIndex() < 0) ui_->comboOperator->setCurrentIndex(0);
  ui_->editPass->setFocus();
}

void InputPassForm::btnSureClick() {
  if (Password().isEmpty()) {
    ui_->editPass->setFocus();
    return;
  }
  // Both sides are compared trimmed: "abc " and " abc" match, and Password returns "abc".
  if (mode_ == kSetPassword && Password() != ui_->editPassAgain->text().trimmed()) {
    const auto texts = texts_.get();
    alert_.ShowModal(ToQString((*texts)[TextId::MsgBoxAlerting]),
                     ToQString((*texts)[TextId::WebPasswordNotMatch]), MessageKind::kWarning);
    return;
  }
  accept();
}

}  // namespace kelvane::desktop
