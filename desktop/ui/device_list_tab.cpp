/*
 * Edits a list of devices held in memory and mirrors it in a tree. The list is the authority: each
 * button changes it first, and on success the tree is rebuilt and the tab marked as edited. The
 * entry fields are a scratch area that reaches the list only through Add or Replace, with the
 * connection mode deciding which of them are open. Loading and saving move the whole list between
 * memory and the file through the same secret box, which must be set before loading if the default
 * one is not wanted.
 */
#include "device_list_tab.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTreeWidgetItem>
#include <array>
#include <string_view>

#include "core/config/language_file.h"
#include "core/devices/device_list.h"
#include "core/devices/device_list_file.h"
#include "fit_to_texts.h"
#include "platform/secrets.h"
#include "qt_text.h"
#include "ui_device_list_tab.h"

namespace kelvane::desktop {
namespace {

// The list shows the number, address, port, channel count and serial.
enum Column { kColNo, kColAddress, kColPort, kColChannels, kColSerial, kShownColumns };

// Room for the longest dotted IPv4 address, such as 255.255.255.255.
constexpr int kLocalIPMaxLength = 15;
constexpr int kLocalPortMaxLength = 5;

QString Trimmed(const QLineEdit* edit) {
  return edit->text().trimmed();
}

}  // namespace

struct DeviceListTab::Parts {
  Ui::DeviceListTab ui;
  // The rows that are saved; the tree only displays them, in the same order.
  core::DeviceList list;
  std::unique_ptr<platform::SecretBox> secrets = std::make_unique<platform::SecretBox>();
  // Set while the tab fills itself, so that its own changes are no edits.
  bool loading = false;
};

DeviceListTab::DeviceListTab(QWidget* parent) : QWidget(parent), parts_(std::make_unique<Parts>()) {
  Ui::DeviceListTab& ui = parts_->ui;
  ui.setupUi(this);
  ui.comboLocalIP->lineEdit()->setMaxLength(kLocalIPMaxLength);
  // The pattern also matches an empty text, so the port can be cleared.
  auto* digits =
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
  ui.editLocalPort->setValidator(digits);
  ui.editLocalPort->setMaxLength(kLocalPortMaxLength);
  ui.lvDev->header()->setSectionsMovable(false);
  FitColumnsToContents(*ui.lvDev);
  // All three start disabled: edit and delete wait for a selection, add for fields that CanAdd()
  // accepts.
  ui.btnEditDev->setEnabled(false);
  ui.btnDelDev->setEnabled(false);
  ui.btnAddDev->setEnabled(false);

  connect(ui.comboConnMode, &QComboBox::currentIndexChanged, this, [this] { OnConnModeChanged(); });
  for (QComboBox* combo : {ui.comboLocalIP, ui.comboLocalIPMon})
    connect(combo, &QComboBox::editTextChanged, this, [this] { MarkEdited(); });
  for (QLineEdit* edit : {ui.editLocalPort, ui.editLocalPortMon})
    connect(edit, &QLineEdit::textChanged, this, [this] { MarkEdited(); });
  // Typing here does not mark the tab as edited, since the text is not part of the list until it
  // is added or replaces a row.
  for (QLineEdit* edit : {ui.editDeviceIP, ui.editSerial})
    connect(edit, &QLineEdit::textChanged, this, [this] { UpdateAddButton(); });
  // Also fires when ShowRows() clears a tree with a selected row, which turns the two buttons off
  // again.
  connect(ui.lvDev, &QTreeWidget::itemSelectionChanged, this, [this] {
    const bool selected = SelectedRow() >= 0;
    parts_->ui.btnEditDev->setEnabled(selected);
    parts_->ui.btnDelDev->setEnabled(selected);
  });
  connect(ui.lvDev, &QTreeWidget::itemDoubleClicked, this, [this] { OnRowDoubleClicked(); });
  connect(ui.btnAddDev, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(ui.btnEditDev, &QPushButton::clicked, this, [this] { OnReplace(); });
  connect(ui.btnDelDev, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(ui.btnDevUp, &QPushButton::clicked, this, [this] { OnMove(true); });
  connect(ui.btnDevDown, &QPushButton::clicked, this, [this] { OnMove(false); });
  // The combo has sent no change yet, so the fields are matched to the initial mode by hand.
  ApplyConnModeRule();
}

DeviceListTab::~DeviceListTab() = default;

void DeviceListTab::SetSecretBox(const platform::SecretBox& secrets) {
  // Keeps its own copy, so the caller's box may go away.
  parts_->secrets = std::make_unique<platform::SecretBox>(secrets);
}

void DeviceListTab::LoadDevices(const std::filesystem::path& tavo_ini) {
  const core::DeviceListFile file = core::ReadDeviceList(tavo_ini, *parts_->secrets);
  Ui::DeviceListTab& ui = parts_->ui;
  // Setting the controls fires the same signals as typing. The flag stops MarkEdited() only; a
  // changed mode still reaches EnableModeFields(), so the right fields open.
  parts_->loading = true;
  ui.comboLocalIP->setEditText(ToQString(file.local_ip));
  ui.editLocalPort->setText(ToQString(file.local_port));
  ui.comboConnMode->setCurrentIndex(file.conn_mode);
  parts_->list = core::DeviceList(file.rows);
  ShowRows(-1);
  parts_->loading = false;
}

// Leaves the edited mark as it is; the caller resets it with SetDeviceListEdited(). `error` is
// written only when the result is false.
bool DeviceListTab::SaveDevices(const std::filesystem::path& tavo_ini, QString& error) {
  const Ui::DeviceListTab& ui = parts_->ui;
  core::DeviceListFile file;
  file.local_ip = ToUtf8(ui.comboLocalIP->currentText().trimmed());
  file.local_port = ToUtf8(Trimmed(ui.editLocalPort));
  // Goes through ConnMode() and not the raw index, so an empty selection is saved as a valid mode.
  file.conn_mode = ConnMode();
  file.rows = parts_->list.Rows();
  if (const std::error_code ec = core::WriteDeviceList(tavo_ini, file, *parts_->secrets)) {
    error = ToQString(tavo_ini.string()) + QStringLiteral(": ") + ToQString(ec.message());
    return false;
  }
  return true;
}

void DeviceListTab::FillLocalIPList(const QStringList& addresses) {
  QComboBox* combo = parts_->ui.comboLocalIP;
  // The typed address stays; the items are only offered.
  const QString text = combo->currentText();
  // Restored to its earlier value rather than to false, so a call made during a load would not end
  // that load's protection.
  const bool loading = parts_->loading;
  parts_->loading = true;
  combo->clear();
  combo->addItems(addresses);
  combo->setEditText(text);
  parts_->loading = loading;
}

bool DeviceListTab::DeviceListEdited() const {
  return edited_;
}

void DeviceListTab::SetDeviceListEdited(bool edited) {
  edited_ = edited;
}

// Unlike a mode change made in the combo, which keeps the typed text and marks an edit, this also
// empties the entry fields and sets no mark.
void DeviceListTab::ApplyConnModeRule() {
  Ui::DeviceListTab& ui = parts_->ui;
  EnableModeFields();
  for (QLineEdit* edit : {ui.editDeviceIP, ui.editUserName, ui.editPassword, ui.editDevComment})
    edit->clear();
}

void DeviceListTab::TranslateLists(const core::TLanguageFile& language) {
  Ui::DeviceListTab& ui = parts_->ui;
  // Keys are matched to items by position. A missing translation keeps the present caption, and
  // the counter still advances, so if the first key is empty the second still goes to item 1.
  const auto set_items = [&language](QComboBox* combo, std::initializer_list<const char*> keys) {
    int i = 0;
    for (const char* key : keys) {
      const std::string text = language.GetText(key);
      if (i < combo->count() && !text.empty()) combo->setItemText(i, ToQString(text));
      ++i;
    }
  };
  // The order matters because ConnMode() reads the mode from the item's position.
  set_items(ui.comboConnMode, {"RunItems.PCActiveMode", "RunItems.PCPassiveMode"});
  set_items(ui.comboBoardType, {"BoardType.AllRecChan", "BoardType.AllMobileChan"});
  // In the order of the Column enum, whose last value gives the array its size.
  static constexpr std::array<const char*, kShownColumns> kColumnKeys = {
      "ColDev.No", "ColDev.RemoteIP", "ColDev.RemotePort", "ColDev.ChanCount", "ColDev.HWSerial"};
  QTreeWidgetItem* header = ui.lvDev->headerItem();
  for (int c = 0; c < kShownColumns; ++c) {
    const std::string text = language.GetText(kColumnKeys[c]);
    if (!text.empty()) header->setText(c, ToQString(text));
  }
}

// Any index other than the boxes-connect one, including -1 for no selection, counts as the PC
// connecting.
int DeviceListTab::ConnMode() const {
  return parts_->ui.comboConnMode->currentIndex() == core::kConnModeBoxesConnect
             ? core::kConnModeBoxesConnect
             : core::kConnModePcConnects;
}

// The tree is filled in list order, so the position found here is also the index into Rows(); -1
// means no selection.
int DeviceListTab::SelectedRow() const {
  const QList<QTreeWidgetItem*> items = parts_->ui.lvDev->selectedItems();
  return items.isEmpty() ? -1 : parts_->ui.lvDev->indexOfTopLevelItem(items.front());
}

void DeviceListTab::ShowRows(int select) {
  QTreeWidget* view = parts_->ui.lvDev;
  // Rebuilding everything renumbers the first column after a removal or move, but loses the
  // selection, which is why callers pass the row to select again.
  view->clear();
  const auto& rows = parts_->list.Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const core::DeviceListRow& row = rows[i];
    // Naming the view as parent appends the item and gives the view ownership of it.
    auto* item = new QTreeWidgetItem(view);
    item->setText(kColNo, QString::number(i + 1));
    item->setText(kColAddress, ToQString(row.address));
    item->setText(kColPort, QString::number(row.port));
    item->setText(kColChannels, QString::number(row.channel_count));
    item->setText(kColSerial, ToQString(row.serial));
  }
  // -1, or an index past the end, leaves no row selected.
  if (select >= 0 && select < view->topLevelItemCount()) {
    QTreeWidgetItem* item = view->topLevelItem(select);
    view->setCurrentItem(item);
    item->setSelected(true);
    view->setFocus();
  }
}

void DeviceListTab::MarkEdited() {
  if (!parts_->loading) edited_ = true;
}

void DeviceListTab::UpdateAddButton() {
  const Ui::DeviceListTab& ui = parts_->ui;
  // The mode is part of the test because it decides whether the address or the serial identifies
  // the box.
  ui.btnAddDev->setEnabled(core::DeviceList::CanAdd(ToUtf8(ui.editDeviceIP->text()),
                                                    ToUtf8(ui.editSerial->text()), ConnMode()));
}

void DeviceListTab::OnConnModeChanged() {
  MarkEdited();
  EnableModeFields();
}

// The PC connects to a box by its address and port; a box that connects is
// known by its serial.
void DeviceListTab::EnableModeFields() {
  Ui::DeviceListTab& ui = parts_->ui;
  const bool boxes_connect = ConnMode() == core::kConnModeBoxesConnect;
  ui.editDeviceIP->setEnabled(!boxes_connect);
  ui.editPort->setEnabled(!boxes_connect);
  ui.editSerial->setEnabled(boxes_connect);
  // The same text can be enough in one mode and not in the other, so the Add button is judged
  // anew.
  UpdateAddButton();
}

// Copies the row into the entry fields, where it can be changed and written back with Replace
// while it is still selected.
void DeviceListTab::OnRowDoubleClicked() {
  const int i = SelectedRow();
  if (i < 0) return;
  const core::DeviceListRow& row = parts_->list.Rows()[i];
  Ui::DeviceListTab& ui = parts_->ui;
  ui.editDeviceIP->setText(ToQString(row.address));
  ui.editUserName->setText(ToQString(row.user));
  ui.editPassword->setText(ToQString(row.password));
  ui.editSerial->setText(ToQString(row.serial));
  ui.editDevComment->setText(ToQString(row.comment));
  ui.editPort->setValue(row.port);
  const int channels = ui.comboChanNum->findText(QString::number(row.channel_count));
  // A count the combo does not offer leaves its current choice standing; the board type below is
  // treated alike when out of range.
  if (channels >= 0) ui.comboChanNum->setCurrentIndex(channels);
  if (row.board_type >= 0 && row.board_type < ui.comboBoardType->count())
    ui.comboBoardType->setCurrentIndex(row.board_type);
}

namespace {

// Texts are taken untrimmed, and a channel text that is not a number becomes 0. Whether the row is
// acceptable is left to the list's Add() and Replace().
core::DeviceListRow Fields(const Ui::DeviceListTab& ui) {
  core::DeviceListRow row;
  row.address = ToUtf8(ui.editDeviceIP->text());
  row.port = ui.editPort->value();
  row.channel_count = ui.comboChanNum->currentText().toInt();
  row.serial = ToUtf8(ui.editSerial->text());
  row.user = ToUtf8(ui.editUserName->text());
  row.password = ToUtf8(ui.editPassword->text());
  row.comment = ToUtf8(ui.editDevComment->text());
  row.board_type = ui.comboBoardType->currentIndex();
  return row;
}

}  // namespace

void DeviceListTab::OnAdd() {
  Ui::DeviceListTab& ui = parts_->ui;
  // On refusal nothing changes: the fields keep their text for correction and the tab is not
  // marked.
  if (!parts_->list.Add(Fields(ui), ConnMode())) return;
  ShowRows(-1);
  // Emptied only after the row is in the list. Clearing also runs UpdateAddButton(), so the button
  // follows the empty fields.
  for (QLineEdit* edit :
       {ui.editDeviceIP, ui.editSerial, ui.editUserName, ui.editPassword, ui.editDevComment})
    edit->clear();
  edited_ = true;
}

void DeviceListTab::OnReplace() {
  const int i = SelectedRow();
  if (!parts_->list.Replace(i, Fields(parts_->ui), ConnMode())) return;
  // The same row is selected again, so further changes can be applied to it without a new click.
  ShowRows(i);
  edited_ = true;
}

void DeviceListTab::OnDelete() {
  Ui::DeviceListTab& ui = parts_->ui;
  if (!parts_->list.Remove(SelectedRow())) return;
  // Nothing is selected afterwards, so another delete needs a fresh choice and cannot hit the row
  // that moved up.
  ShowRows(-1);
  for (QLineEdit* edit : {ui.editDeviceIP, ui.editUserName, ui.editPassword, ui.editDevComment})
    edit->clear();
  edited_ = true;
}

void DeviceListTab::OnMove(bool up) {
  const int i = SelectedRow();
  // The list returns the row's new index, or a negative one when it did not move. Selecting that
  // index lets repeated clicks carry the same row along: a return of 1 selects the second row.
  const int moved = up ? parts_->list.MoveUp(i) : parts_->list.MoveDown(i);
  if (moved < 0) return;
  ShowRows(moved);
  edited_ = true;
}

}  // namespace kelvane::desktop
