/*
 * Edits one web account and its rights. The page fills the channel and agent lists first, then
 * calls LoadUser for an existing account, and only then shows the dialog; showing resets the
 * widgets for a new account alone. Ticks and SetTicks convert between the widgets and RightsTicks,
 * the form that the core's rights functions read and write. List ticks are matched by row
 * position, so a list that is refilled after LoadUser loses the account's ticks. OK encodes the
 * ticks into a row and hands it to the users table.
 */
#include "new_edit_user_form.h"

#include <QApplication>
#include <QListWidget>
#include <QShowEvent>

#include "busy_cursor.h"
#include "common_dialogs.h"
#include "core/accounts/user_rights.h"
#include "core/accounts/users_table.h"
#include "core/config/home_folder.h"
#include "core/db/small_databases.h"
#include "core/state/core_state.h"
#include "qt_text.h"
#include "ui_new_edit_user_form.h"

namespace kelvane::desktop {
namespace {

using core::TextId;

// The text of a server database that cannot be reached; it has no language key.
constexpr auto kNoServerText = "Fail to connect to db!";

// Giving the list as parent also appends the item to it. The flag lets the user change the box;
// setting a check state is what makes the box appear.
void AddUnticked(QListWidget& list, const QString& text) {
  auto* item = new QListWidgetItem(text, &list);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
}

// One entry per row, in list order. Row 0 is the "All" item, so in the channel list entry n stands
// for channel n: {false, true, false} means channel 1 alone.
std::vector<bool> TicksOf(const QListWidget& list) {
  std::vector<bool> ticks;
  for (int i = 0; i < list.count(); ++i)
    ticks.push_back(list.item(i)->checkState() == Qt::Checked);
  return ticks;
}

// Rows beyond the end of ticks are unticked, so {} clears a whole list and {true} on three rows
// ticks just the first. Extra entries in ticks are ignored.
void SetTicksOf(QListWidget& list, const std::vector<bool>& ticks) {
  for (int i = 0; i < list.count(); ++i) {
    const bool ticked = static_cast<std::size_t>(i) < ticks.size() && ticks[i];
    list.item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
  }
}

}  // namespace

TFormNewEditUser::TFormNewEditUser(core::CoreState& state, const core::UsersTable& users,
                                   QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::NewEditUserForm>()), state_(state), users_(users) {
  ui_->setupUi(this);
  msg_ = new MsgForm(state_.Texts, this);
  // toggled also fires when code changes a box, so SetTicks and FormShow run these handlers too.
  // It stays silent when the state does not change, which is why both loading and resetting end
  // with an explicit call.
  connect(ui_->checkAdmin, &QCheckBox::toggled, this, &TFormNewEditUser::checkAdminClick);
  connect(ui_->checkSearch, &QCheckBox::toggled, this, &TFormNewEditUser::checkSearchClick);
  connect(ui_->checkViewChannels, &QCheckBox::clicked, this, &TFormNewEditUser::checkSearchClick);
  connect(ui_->btnSure, &QPushButton::clicked, this, &TFormNewEditUser::btnSureClick);
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormNewEditUser::~TFormNewEditUser() = default;

void TFormNewEditUser::FillChannelList() {
  const auto texts = state_.Texts.get();
  ui_->listChannels->clear();
  AddUnticked(*ui_->listChannels, ToQString((*texts)[TextId::RightAll]));
  const int count = state_.ChannelTable.ChannelCount;
  for (int n = 1; n <= count; ++n) {
    // CopyChannel counts from 0 while the list counts from 1. Channel 3 with the line name "Front"
    // becomes "3 (Front)"; without a copy or a name it is plain "3".
    const auto channel = state_.CopyChannel(n - 1);
    const QString line = channel ? ToQString(channel->LinePro.LineName) : QString();
    AddUnticked(*ui_->listChannels,
                line.isEmpty() ? QString::number(n) : QStringLiteral("%1 (%2)").arg(n).arg(line));
  }
}

void TFormNewEditUser::FillAgentList() {
  const auto texts = state_.Texts.get();
  ui_->listAgents->clear();
  AddUnticked(*ui_->listAgents, ToQString((*texts)[TextId::RightAll]));
  LoadAgentNames();
}

void TFormNewEditUser::LoadAgentNames() {
  const auto agents = core::ReadAgentList(state_.AppDir / core::kSystemFolder / "Agents.dat");
  if (!agents) return;
  for (const core::AgentListEntry& agent : *agents)
    AddUnticked(*ui_->listAgents, ToQString(agent.AgentName));
}

// AgentItems holds the row texts at the same indexes as Agents, the "All" row included, so the two
// must be filled from the same list state. The order of Directions here has to match the indexes
// SetTicks uses: inbound 0, outbound 1, missed 2, unknown 3.
core::RightsTicks TFormNewEditUser::Ticks() const {
  core::RightsTicks t;
  t.Admin = ui_->checkAdmin->isChecked();
  t.ViewChannels = ui_->checkViewChannels->isChecked();
  t.Search = ui_->checkSearch->isChecked();
  t.PlayFile = ui_->checkPlayFile->isChecked();
  t.DownloadFile = ui_->checkDownloadFile->isChecked();
  t.DelFile = ui_->checkDelFile->isChecked();
  t.Directions = {ui_->checkInbound->isChecked(), ui_->checkOutbound->isChecked(),
                  ui_->checkMissed->isChecked(), ui_->checkUnknown->isChecked()};
  t.Channels = TicksOf(*ui_->listChannels);
  t.Agents = TicksOf(*ui_->listAgents);
  for (int i = 0; i < ui_->listAgents->count(); ++i)
    t.AgentItems.push_back(ToUtf8(ui_->listAgents->item(i)->text()));
  return t;
}

void TFormNewEditUser::SetTicks(const core::RightsTicks& t) {
  ui_->checkAdmin->setChecked(t.Admin);
  ui_->checkViewChannels->setChecked(t.ViewChannels);
  ui_->checkSearch->setChecked(t.Search);
  ui_->checkPlayFile->setChecked(t.PlayFile);
  ui_->checkDownloadFile->setChecked(t.DownloadFile);
  ui_->checkDelFile->setChecked(t.DelFile);
  ui_->checkInbound->setChecked(t.Directions[0]);
  ui_->checkOutbound->setChecked(t.Directions[1]);
  ui_->checkMissed->setChecked(t.Directions[2]);
  ui_->checkUnknown->setChecked(t.Directions[3]);
  SetTicksOf(*ui_->listChannels, t.Channels);
  SetTicksOf(*ui_->listAgents, t.Agents);
}

// No widget is touched until both the row and its rights have been read, so a result of -1 leaves
// the dialog as it was.
int TFormNewEditUser::LoadUser() {
  std::optional<core::UserRow> row;
  {
    const BusyCursor busy;
    row = users_.LoadUser(ID);
  }
  if (!row) return -1;
  // Starting from the current ticks gives ReadRights the rows the lists now have, with the agent
  // names to compare against.
  core::RightsTicks ticks = Ticks();
  if (!core::ReadRights(*row, state_.AgentRightsMode, ticks)) return -1;
  ui_->editUserName->setText(ToQString(row->UserName));
  ui_->editComment->setText(ToQString(row->Comment));
  ui_->editPassword->clear();  // the stored password is never shown
  SetTicks(ticks);
  // Setting the search box in SetTicks can enable the controls again after the admin box has
  // disabled them. For an administrator with search ticked, this last call greys them once more.
  checkAdminClick();
  return 0;
}

void TFormNewEditUser::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

// For an existing account only the title and the agent list's visibility are set; the widgets keep
// what LoadUser put there.
void TFormNewEditUser::FormShow() {
  const auto texts = state_.Texts.get();
  const bool agents = state_.AgentRightsMode == 1;
  ui_->listAgents->setVisible(agents);
  ui_->labelAgents->setVisible(agents);
  if (!IsNew) {
    setWindowTitle(ToQString((*texts)[TextId::CaptionEditUser]));
    return;
  }
  setWindowTitle(ToQString((*texts)[TextId::CaptionNewUser]));
  ui_->editUserName->clear();
  ui_->editPassword->clear();
  ui_->editComment->clear();
  for (QCheckBox* box : {ui_->checkAdmin, ui_->checkViewChannels, ui_->checkSearch,
                         ui_->checkPlayFile, ui_->checkDownloadFile, ui_->checkDelFile})
    box->setChecked(false);
  // A new account starts with all four call directions ticked, unlike its other rights.
  for (QCheckBox* box :
       {ui_->checkInbound, ui_->checkOutbound, ui_->checkMissed, ui_->checkUnknown})
    box->setChecked(true);
  SetTicksOf(*ui_->listChannels, {});
  // If the search box was already unticked, the reset above sent no signal, so the dependent
  // controls are brought into line here.
  checkSearchClick();
  ui_->editUserName->setFocus();
}

// Disables the single rights without unticking them, so unticking the admin box brings the earlier
// choice back. The remaining controls then depend on the search box.
void TFormNewEditUser::checkAdminClick() {
  if (ui_->checkAdmin->isChecked()) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui_->checkViewChannels, ui_->checkSearch, ui_->checkPlayFile, ui_->checkDownloadFile,
             ui_->checkDelFile, ui_->listChannels, ui_->listAgents})
      w->setEnabled(false);
    return;
  }
  ui_->checkViewChannels->setEnabled(true);
  ui_->checkSearch->setEnabled(true);
  checkSearchClick();
}

void TFormNewEditUser::checkSearchClick() {
  const bool search = ui_->checkSearch->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{
           ui_->checkPlayFile, ui_->checkDownloadFile, ui_->checkDelFile, ui_->groupCallDirection,
           ui_->labelChannels, ui_->listChannels, ui_->labelAgents, ui_->listAgents})
    w->setEnabled(search);
}

void TFormNewEditUser::btnSureClick() {
  const auto texts = state_.Texts.get();
  const QString name = ui_->editUserName->text().trimmed();
  // The password is not part of the row; it goes to SaveUser separately, and is empty when nothing
  // was typed.
  const QString password = ui_->editPassword->text().trimmed();
  if (name.isEmpty()) {
    ShowMessage(ToQString((*texts)[TextId::MsgBoxAlerting]),
                ToQString((*texts)[TextId::MsgInputUserName]), MessageKind::kWarning);
    ui_->editUserName->setFocus();
    return;
  }
  core::UserRow row;
  // ID 0 is how SaveUser is told that the account is new.
  row.ID = IsNew ? 0 : ID;
  row.UserName = ToUtf8(name);
  row.Comment = ToUtf8(ui_->editComment->text().trimmed());
  // The mode must be the one LoadUser passes to ReadRights, so that rights are written in the form
  // they are read.
  core::ApplyRights(core::EncodeRights(Ticks(), state_.AgentRightsMode), row);
  core::UsersTable::Write result;
  {
    // The block ends the busy cursor before a message box can open below.
    const BusyCursor busy;
    result = users_.SaveUser(row, ToUtf8(password));
  }
  switch (result) {
    case core::UsersTable::Write::kDone:
      accept();
      return;
    case core::UsersTable::Write::kDuplicateName:
      ShowMessage(ToQString((*texts)[TextId::MsgBoxAlerting]),
                  ToQString((*texts)[TextId::MsgUserNameAlreadyExists]), MessageKind::kWarning);
      ui_->editUserName->setFocus();
      return;
    case core::UsersTable::Write::kNoConnection:
      ShowMessage(QApplication::applicationDisplayName(), QString::fromLatin1(kNoServerText));
      return;
    case core::UsersTable::Write::kNoFile:
    case core::UsersTable::Write::kFailed:
      ShowMessage(ToQString((*texts)[TextId::MsgBoxError]),
                  ToQString((*texts)[TextId::LogOperationFail]));
      return;
  }
}

void TFormNewEditUser::ShowMessage(const QString& caption, const QString& text, MessageKind kind) {
  msg_->ShowModal(caption, text, kind);
}

}  // namespace kelvane::desktop
