#include "input_pass_form.h"

#include "qt_text.h"
#include "ui_input_pass_form.h"

namespace kelvane::desktop {
namespace {

constexpr int kTopLabelY = 16;
constexpr int kTopFieldY = 32;
constexpr int kLowerLabelY = 64;
constexpr int kLowerFieldY = 80;

void MoveTo(QWidget* widget, int y) {
  widget->move(widget->x(), y);
}

}  // namespace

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
  if (setting) {
    MoveTo(ui_->labelInputPass, kTopLabelY);
    MoveTo(ui_->editPass, kTopFieldY);
  } else {
    MoveTo(ui_->labelSelOperator, kTopLabelY);
    MoveTo(ui_->comboOperator, kTopFieldY);
    MoveTo(ui_->labelInputPass, kLowerLabelY);
    MoveTo(ui_->editPass, kLowerFieldY);
  }
  if (ui_->comboOperator->currentIndex() < 0) ui_->comboOperator->setCurrentIndex(0);
  ui_->editPass->setFocus();
}

void InputPassForm::btnSureClick() {
  if (Password().isEmpty()) {
    ui_->editPass->setFocus();
    return;
  }
  if (mode_ == kSetPassword && Password() != ui_->editPassAgain->text().trimmed()) {
    const auto texts = texts_.get();
    alert_.ShowModal(ToQString((*texts)[TextId::MsgBoxAlerting]),
                     ToQString((*texts)[TextId::WebPasswordNotMatch]));
    return;
  }
  accept();
}

}  // namespace kelvane::desktop
