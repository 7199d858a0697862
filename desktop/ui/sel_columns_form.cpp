/*
 * Edits a column choice in a list widget and stores it only on OK. Each show event refills the
 * list from the selected column set, and from then on the list items are the working copy:
 * caption, check state, and the ID and width under two data roles. The buttons and the width box
 * change those items, while the column set in CoreState stays untouched. On OK the items are read
 * back in list order, applied to a copy of the set and handed to CoreState to save.
 */
#include "sel_columns_form.h"

#include <QRegularExpressionValidator>

#include "common_dialogs.h"
#include "core/state/core_state.h"
#include "qt_text.h"
#include "ui_sel_columns_form.h"

namespace kelvane::desktop {
namespace {

// Items() rebuilds the choice from these two roles, so an item has to carry both when Fill creates
// it.
constexpr int kIdRole = Qt::UserRole;
constexpr int kWidthRole = Qt::UserRole + 1;

}  // namespace

using core::TextId;

const QString SelColumnsForm::kCallSetName = QStringLiteral("通话记录");
const QString SelColumnsForm::kMonSetName = QStringLiteral("监控信息");

SelColumnsForm::SelColumnsForm(core::CoreState& state, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::SelColumnsForm>()),
      state_(state),
      alert_(new MsgForm(state.Texts, this)) {
  ui_->setupUi(this);
  // A validator rather than a key filter, so that pasted text is checked too.
  ui_->editColumnWidth->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]{0,4}")), ui_->editColumnWidth));
  // currentRowChanged also fires for keyboard moves and for row changes made by code, so the
  // buttons and the width box follow those too.
  connect(ui_->checklistColumns, &QListWidget::currentRowChanged, this,
          &SelColumnsForm::checklistColumnsClick);
  // textEdited reports typing but not setText(), so showing another row's width does not write
  // back into an item.
  connect(ui_->editColumnWidth, &QLineEdit::textEdited, this,
          &SelColumnsForm::editColumnWidthChange);
  connect(ui_->btnShow, &QPushButton::clicked, this, [this] { SetChecked(true); });
  connect(ui_->btnHide, &QPushButton::clicked, this, [this] { SetChecked(false); });
  connect(ui_->btnMoveUp, &QPushButton::clicked, this, [this] { Move(-1); });
  connect(ui_->btnMoveDown, &QPushButton::clicked, this, [this] { Move(1); });
  connect(ui_->btnReset, &QPushButton::clicked, this, &SelColumnsForm::btnResetClick);
  connect(ui_->btnSure, &QPushButton::clicked, this, &SelColumnsForm::btnSureClick);
  connect(ui_->btnCancel, &QPushButton::clicked, this, [this] {
    saved_ = false;
    reject();
  });
}

// Defined here because the unique_ptr needs the complete Ui::SelColumnsForm, which the header only
// declares.
SelColumnsForm::~SelColumnsForm() = default;

// An unknown name is ignored and the set chosen before stays in force, which at first is the call
// set.
void SelColumnsForm::SetColumnSet(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed == kCallSetName || trimmed == kMonSetName) set_name_ = trimmed;
}

void SelColumnsForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

// Both results are cleared on every showing, so a cancelled dialog cannot report the outcome of an
// earlier OK.
void SelColumnsForm::FormShow() {
  saved_ = false;
  changed_ = false;
  Fill(CallSet() ? core::ListColumnChoice(*state_.CallColumnSet.get())
                 : core::ListColumnChoice(*state_.MonColumnSet.get()));
}

void SelColumnsForm::Fill(const std::vector<core::ColumnChoiceItem>& items) {
  QListWidget* list = ui_->checklistColumns;
  list->clear();
  for (const core::ColumnChoiceItem& choice : items) {
    auto* item = new QListWidgetItem(ToQString(choice.Text), list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(choice.Checked ? Qt::Checked : Qt::Unchecked);
    item->setData(kIdRole, choice.Id);
    item->setData(kWidthRole, choice.Width);
  }
  // Row -1 means no selection. With an empty list the row does not change and no signal comes, so
  // the explicit call below is what disables the buttons and clears the width box.
  list->setCurrentRow(list->count() > 0 ? 0 : -1);
  checklistColumnsClick();
}

std::vector<core::ColumnChoiceItem> SelColumnsForm::Items() const {
  std::vector<core::ColumnChoiceItem> items;
  const QListWidget* list = ui_->checklistColumns;
  for (int row = 0; row < list->count(); ++row) {
    const QListWidgetItem* item = list->item(row);
    items.push_back({item->data(kIdRole).toInt(), ToUtf8(item->text()),
                     item->data(kWidthRole).toInt(), item->checkState() == Qt::Checked});
  }
  return items;
}

void SelColumnsForm::checklistColumnsClick() {
  const QListWidget* list = ui_->checklistColumns;
  const int row = list->currentRow();
  const bool selected = row >= 0;
  ui_->btnMoveUp->setEnabled(selected && row > 0);
  ui_->btnMoveDown->setEnabled(selected && row < list->count() - 1);
  ui_->btnShow->setEnabled(selected);
  ui_->btnHide->setEnabled(selected);
  ui_->editColumnWidth->setText(
      selected ? QString::number(list->item(row)->data(kWidthRole).toInt()) : QString());
}

// The validator admits at most four digits, so the stored width lies between 0 and 9999. Emptying
// the box leaves the item's last width in place, so clearing it before typing a new number does
// not store 0.
void SelColumnsForm::editColumnWidthChange(const QString& text) {
  QListWidgetItem* item = ui_->checklistColumns->currentItem();
  if (item == nullptr || text.isEmpty()) return;
  item->setData(kWidthRole, text.toInt());
}

void SelColumnsForm::SetChecked(bool checked) {
  if (QListWidgetItem* item = ui_->checklistColumns->currentItem())
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void SelColumnsForm::Move(int step) {
  QListWidget* list = ui_->checklistColumns;
  const int row = list->currentRow();
  const int target = row + step;
  if (row < 0 || target < 0 || target >= list->count()) return;
  // The target counts in the list after removal. With rows A, B, C, moving A down takes it out,
  // leaving B, C, and inserting at 1 gives B, A, C.
  list->insertItem(target, list->takeItem(row));
  list->setCurrentRow(target);
  list->setFocus();
  // setCurrentRow() emits nothing if the row is already current after the take and insert, so the
  // up and down buttons are refreshed explicitly.
  checklistColumnsClick();
}

// Replaces just the items in the dialog. The defaults reach the column set if OK follows, and
// Cancel still discards them.
void SelColumnsForm::btnResetClick() {
  Fill(CallSet() ? core::DefaultColumnChoice(*state_.CallColumnSet.get())
                 : core::DefaultColumnChoice(*state_.MonColumnSet.get()));
}

void SelColumnsForm::btnSureClick() {
  const std::vector<core::ColumnChoiceItem> items = Items();
  // none_of is also true for an empty list, so that is refused like a list with nothing checked.
  // The dialog stays open and saved_ stays false.
  if (std::none_of(items.begin(), items.end(), [](const auto& item) { return item.Checked; })) {
    const auto texts = state_.Texts.get();
    alert_->ShowModal(ToQString((*texts)[TextId::MsgBoxAlerting]),
                      ToQString((*texts)[TextId::LogNoColumnAlert]), MessageKind::kWarning);
    return;
  }
  std::error_code ec;
  if (CallSet()) {
    core::AProgramColumnsInfo set = *state_.CallColumnSet.get();
    // The comparison result has to be taken before the set is moved into the save call.
    changed_ = core::ApplyColumnChoice(set, items);
    ec = state_.SaveCallColumns(std::move(set));
  } else {
    core::AMonColumnsInfo set = *state_.MonColumnSet.get();
    changed_ = core::ApplyColumnChoice(set, items);
    ec = state_.SaveMonColumns(std::move(set));
  }
  saved_ = true;
  // The lists follow the new choice even when system.ini cannot keep it.
  if (ec) {
    const auto texts = state_.Texts.get();
    alert_->ShowModal(ToQString((*texts)[TextId::MsgBoxAlerting]),
                      ToQString((*texts)[TextId::LogOperationFail]), MessageKind::kError);
  }
  accept();
}

}  // namespace kelvane::desktop
