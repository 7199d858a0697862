/*
 * Edits one agent in a modal round trip through public fields. The caller sets them, each showing
 * copies them into the widgets, and OK copies the widgets back, trimmed, before inserting into or
 * updating Agents.dat. The department travels as a name and becomes an ID through DepartIDOfName
 * at the moment of saving. SetDepartments therefore has to run before an agent is shown, or its
 * department is not found in the list.
 */
#include "new_edit_agent_form.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QShowEvent>

#include "common_dialogs.h"
#include "core/config/home_folder.h"
#include "core/config/language_file.h"
#include "core/db/agent_table.h"
#include "core/state/core_state.h"
#include "qt_text.h"
#include "ui_new_edit_agent_form.h"

namespace kelvane::desktop {

using core::TextId;

TFormNewEditAgent::TFormNewEditAgent(core::CoreState& state, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::NewEditAgentForm>()),
      state_(state),
      file_(state.AppDir / core::kSystemFolder / "Agents.dat"),
      new_caption_(QStringLiteral("新建座席信息")),
      edit_caption_(QStringLiteral("编辑座席信息")),
      input_name_text_(QStringLiteral("请输入座席姓名!")) {
  ui_->setupUi(this);
  msg_ = new MsgForm(state_.Texts, this);
  // Validators check pasted text as well as typed keys.
  ui_->editAgentID->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]*")), ui_->editAgentID));
  // The pattern also matches empty text, so the address may be left out.
  ui_->editIPAddress->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9.]*")), ui_->editIPAddress));
  connect(ui_->btnSure, &QPushButton::clicked, this, &TFormNewEditAgent::btnSureClick);
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormNewEditAgent::~TFormNewEditAgent() = default;

void TFormNewEditAgent::SetDepartments(const QStringList& names) {
  ui_->comboDepartment->clear();
  ui_->comboDepartment->addItems(names);
  // Qt selects the first item when an empty combo box is filled; -1 undoes that, so no department
  // is picked unasked.
  ui_->comboDepartment->setCurrentIndex(-1);
}

// The texts are only kept here; FormShow puts the caption on the window, so a dialog already open
// keeps its title until it is next shown.
void TFormNewEditAgent::TranslateCaptions(const core::TLanguageFile& language) {
  new_caption_ = ToQString(language.GetText("Caption.NewAgent"));
  edit_caption_ = ToQString(language.GetText("Caption.EditAgent"));
  input_name_text_ = ToQString(language.GetText("Msg.InputAgentName"));
}

void TFormNewEditAgent::showEvent(QShowEvent* event) {
  // Spontaneous show events come from the window system, for instance when a minimised window is
  // restored. Refilling the widgets then would throw away what the user has typed.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TFormNewEditAgent::FormShow() {
  if (IsNew) {
    setWindowTitle(new_caption_);
    ui_->editAgentID->clear();
    ui_->editAgentName->clear();
    ui_->comboDepartment->setCurrentIndex(-1);
    ui_->editIPAddress->clear();
    ui_->memoComment->clear();
  } else {
    setWindowTitle(edit_caption_);
    ui_->editAgentID->setText(AgentID);
    ui_->editAgentName->setText(AgentName);
    // findText gives -1 for a name that is not in the list, which leaves the combo box without a
    // selection.
    ui_->comboDepartment->setCurrentIndex(
        ui_->comboDepartment->findText(DepartmentName, Qt::MatchExactly | Qt::MatchCaseSensitive));
    ui_->editIPAddress->setText(IPAddress);
    ui_->memoComment->setPlainText(Comment);
  }
  ui_->editAgentID->setFocus();
}

// Overwrites the public fields before anything has been checked, so after a refused or cancelled
// dialog they may hold unsaved input. Callers should read them only after exec returned Accepted.
void TFormNewEditAgent::StoreFields() {
  AgentID = ui_->editAgentID->text().trimmed();
  AgentName = ui_->editAgentName->text().trimmed();
  DepartmentName = ui_->comboDepartment->currentText().trimmed();
  IPAddress = ui_->editIPAddress->text().trimmed();
  Comment = ui_->memoComment->toPlainText().trimmed();
}

void TFormNewEditAgent::btnSureClick() {
  StoreFields();
  if (AgentName.isEmpty()) {
    Warn(input_name_text_);
    ui_->editAgentName->setFocus();
    return;
  }
  core::AgentRecord agent{ID,
                          ToUtf8(AgentID),
                          ToUtf8(AgentName),
                          DepartIDOfName ? DepartIDOfName(DepartmentName) : -1,
                          ToUtf8(IPAddress),
                          ToUtf8(Comment)};
  const core::AgentWrite result =
      IsNew ? core::InsertAgent(file_, agent) : core::UpdateAgent(file_, agent);
  const auto texts = state_.Texts.get();
  // Only kDone closes the dialog; the other results return with the input still in the widgets, so
  // the user can correct it and press OK again.
  switch (result) {
    case core::AgentWrite::kDone:
      accept();
      return;
    case core::AgentWrite::kDuplicateAgentID:
      Warn(ToQString((*texts)[TextId::LogNumberAlreadyExist]));
      ui_->editAgentID->setFocus();
      return;
    case core::AgentWrite::kFailed:
      ShowMessage(true, ToQString((*texts)[TextId::LogOperationFail]));
      return;
  }
}

void TFormNewEditAgent::Warn(const QString& text) {
  msg_->ShowModal(ToQString((*state_.Texts.get())[TextId::MsgBoxAlerting]), text,
                  MessageKind::kWarning);
}

void TFormNewEditAgent::ShowMessage(bool error, const QString& text) {
  const auto texts = state_.Texts.get();
  msg_->ShowModal(ToQString((*texts)[error ? TextId::MsgBoxError : TextId::MsgBoxAlerting]), text);
}

}  // namespace kelvane::desktop
