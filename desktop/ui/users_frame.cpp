/*
 * Runs the accounts page around one table model. LoadUsers reads the accounts, turns their rights
 * into words and resets the model; that reset in turn refreshes the edit and delete buttons. The
 * click handlers work on the current selection, go through the account dialog or the users table,
 * and reload the list when a change was accepted. Captions and messages come from the language
 * file and the shared texts.
 */
#include "users_frame.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <algorithm>
#include <optional>

#include "busy_cursor.h"
#include "common_dialogs.h"
#include "core/accounts/user_rights.h"
#include "core/accounts/users_table.h"
#include "core/config/language_file.h"
#include "core/config/text_format.h"
#include "core/state/core_state.h"
#include "fit_to_texts.h"
#include "new_edit_user_form.h"
#include "qt_text.h"
#include "ui_users_frame.h"
#include "user_list_model.h"

namespace kelvane::desktop {
namespace {

using core::TextId;

// The log level of a deletion.
constexpr int kDeletedLogLevel = 2;

// Captions in the model's column order, with the hidden ID last. They stand until
// TranslateCaptions replaces them, which must keep the same order.
QStringList DefaultHeaders() {
  return {QStringLiteral("  用户名"), QStringLiteral("管理员权限"), QStringLiteral("查看通道权限"),
          QStringLiteral("查询权限"), QStringLiteral("播放权限"),   QStringLiteral("下载权限"),
          QStringLiteral("删除权限"), QStringLiteral("备注"),       QStringLiteral("ID")};
}

}  // namespace

TMyUsersFrame::TMyUsersFrame(core::CoreState& state, const core::UsersTable& users,
                             TFormNewEditUser& user_form, QWidget* parent)
    : MainPage(parent),
      ui_(std::make_unique<Ui::UsersFrame>()),
      state_(state),
      users_(users),
      user_form_(&user_form) {
  ui_->setupUi(this);
  users_model_ = new UserListModel(this);
  users_model_->SetHeaders(DefaultHeaders());
  // The model has to be set before the ID column is hidden and before ConnectComponents runs:
  // setModel gives the view a new selection model, and that is the one whose signal must be
  // connected.
  ui_->lvUsers->setModel(users_model_);
  ui_->lvUsers->setColumnHidden(UserListModel::kIDColumn, true);
  FitColumnsToContents(*ui_->lvUsers);
  msg_ = new MsgForm(state_.Texts, this);
  conf_ = new ConfForm(state_.Texts, this);
  ConnectComponents();
}

// Defined here because deleting the unique_ptr needs the complete Ui::UsersFrame, which the header
// only declares.
TMyUsersFrame::~TMyUsersFrame() = default;

void TMyUsersFrame::ConnectComponents() {
  connect(ui_->btnSearch, &QPushButton::clicked, this, &TMyUsersFrame::LoadUsers);
  connect(ui_->btnNew, &QPushButton::clicked, this, &TMyUsersFrame::btnNewClick);
  connect(ui_->btnEdit, &QPushButton::clicked, this, &TMyUsersFrame::btnEditClick);
  connect(ui_->lvUsers, &QTreeView::doubleClicked, this, &TMyUsersFrame::btnEditClick);
  connect(ui_->btnDel, &QPushButton::clicked, this, &TMyUsersFrame::btnDelClick);
  connect(ui_->lvUsers->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TMyUsersFrame::UpdateButtons);
  // A model reset clears the selection without emitting selectionChanged, so this connection is
  // what disables the buttons after a reload.
  connect(users_model_, &QAbstractItemModel::modelReset, this, &TMyUsersFrame::UpdateButtons);
}

void TMyUsersFrame::InitFrame() {
  ui_->btnEdit->setEnabled(false);
  ui_->btnDel->setEnabled(false);
  // btnNewClick and btnEditClick test for this value before they fill the dialog's agent list.
  state_.AgentRightsMode = 1;
}

void TMyUsersFrame::ShowFrame() {
  // The accounts show whenever the page opens.
  LoadUsers();
}

void TMyUsersFrame::TranslateCaptions(const core::TLanguageFile& language) {
  const auto text = [&language](const char* key) { return ToQString(language.GetText(key)); };
  users_model_->SetHeaders({text("User.UserName"), text("User.AdminRight"), text("User.ViewRight"),
                            text("User.SearchRight"), text("User.PlayRight"),
                            text("User.DownloadRight"), text("User.DeleteRight"),
                            text("User.Comment"), QStringLiteral("ID")});
}

void TMyUsersFrame::UpdateButtons() {
  const bool selected = ui_->lvUsers->selectionModel()->hasSelection();
  ui_->btnEdit->setEnabled(selected);
  ui_->btnDel->setEnabled(selected);
}

void TMyUsersFrame::UpdateStatus() {
  const auto texts = state_.Texts.get();
  ui_->StatusBar1->showMessage(
      ToQString(core::FormatText((*texts)[TextId::MsgTotalRecord], {users_model_->rowCount()})));
}

// An empty table is a success and returns 0; only a missing result returns -1. The status bar
// shows the record count either way.
int TMyUsersFrame::LoadUsers() {
  std::optional<std::vector<core::UserRow>> rows;
  {
    const BusyCursor busy;
    // Emptying the list before the read means that a failure leaves no outdated accounts on screen
    // and a count of 0.
    users_model_->Reset({});
    rows = users_.ListUsers();
  }
  if (!rows) {
    UpdateStatus();
    return -1;
  }
  const auto texts = state_.Texts.get();
  // The words are matched by position: yes, no, all, part.
  const core::RightWords words{(*texts)[TextId::RightYes], (*texts)[TextId::RightNo],
                               (*texts)[TextId::RightAll], (*texts)[TextId::RightPart]};
  std::vector<UserListModel::Row> list;
  list.reserve(rows->size());
  for (const core::UserRow& row : *rows) {
    const core::UserListCells cells = core::UserListRow(row, words);
    // The values fill Row by position, so their order must follow its field declarations, with the
    // ID last.
    list.push_back({ToQString(row.UserName), ToQString(cells.Admin), ToQString(cells.View),
                    ToQString(cells.Search), ToQString(cells.Play), ToQString(cells.Download),
                    ToQString(cells.Delete), ToQString(cells.Comment), row.ID});
  }
  users_model_->Reset(std::move(list));
  UpdateStatus();
  return 0;
}

// Turns the selected cells into ascending row numbers without repeats. The selection model reports
// one index per cell, so rows 2 and 0 may arrive as 2, 2, 0, 0; sorting gives 0, 0, 2, 2 and the
// erase leaves 0, 2. The sort must come first because unique drops only adjacent repeats.
std::vector<int> TMyUsersFrame::SelectedRows() const {
  // A row counts as selected whether or not its hidden ID cell is.
  std::vector<int> rows;
  for (const QModelIndex& index : ui_->lvUsers->selectionModel()->selectedIndexes())
    rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

void TMyUsersFrame::btnNewClick() {
  if (!user_form_) return;
  user_form_->FillChannelList();
  if (state_.AgentRightsMode == 1) user_form_->FillAgentList();
  user_form_->IsNew = true;
  if (user_form_->exec() == QDialog::Accepted) LoadUsers();
}

void TMyUsersFrame::btnEditClick() {
  const std::vector<int> selected = SelectedRows();
  if (selected.empty() || !user_form_) return;
  user_form_->FillChannelList();
  if (state_.AgentRightsMode == 1) user_form_->FillAgentList();
  // With several rows selected, the topmost one is edited. The ID has to be set before LoadUser,
  // which takes no argument to tell it the account.
  user_form_->ID = users_model_->At(selected.front()).ID;
  if (user_form_->LoadUser() != 0) {
    ShowError(ToQString((*state_.Texts.get())[TextId::LogOperationFail]));
    return;
  }
  // Set only after a successful load; a failed one returns above without opening the dialog.
  user_form_->IsNew = false;
  if (user_form_->exec() == QDialog::Accepted) LoadUsers();
}

void TMyUsersFrame::btnDelClick() {
  const std::vector<int> selected = SelectedRows();
  if (selected.empty()) return;
  const auto texts = state_.Texts.get();
  const int count = static_cast<int>(selected.size());
  // A single account is named in the question, while three selected rows are asked about as the
  // number 3.
  const std::string question =
      count == 1 ? core::FormatText((*texts)[TextId::LogConfirmDelUser],
                                    {ToUtf8(users_model_->At(selected.front()).UserName.trimmed())})
                 : core::FormatText((*texts)[TextId::LogConfirmDelUsers], {count});
  conf_->SetQuestion(ToQString(question));
  conf_->exec();
  if (conf_->Answer() != 1) return;
  std::vector<long long> ids;
  // Deletion goes by account ID. The IDs must be collected before LoadUsers replaces the rows, as
  // row numbers refer only to the current list.
  for (const int row : selected)
    ids.push_back(users_model_->At(row).ID);
  std::optional<int> deleted;
  {
    const BusyCursor busy;
    deleted = users_.DeleteUsers(ids);
  }
  // No result means failure: the list stays as it is and nothing is logged.
  if (!deleted) {
    ShowError(ToQString((*texts)[TextId::LogOperationFail]));
    return;
  }
  LoadUsers();
  // The logged number is the count DeleteUsers returned, not the number of rows selected.
  state_.logs.LogMessage(core::FormatText((*texts)[TextId::LogUserDeleted], {*deleted}),
                         kDeletedLogLevel);
}

void TMyUsersFrame::ShowError(const QString& text) {
  msg_->ShowModal(ToQString((*state_.Texts.get())[TextId::MsgBoxError]), text);
}

}  // namespace kelvane::desktop
