/*
 * Fills a tabbed settings dialog from the shared settings, applies its enable rules, and on OK
 * turns the controls back into settings to save. FormShow overwrites the controls and clears the
 * edited flags; btnSureClick later goes through SaveSettings, FromControls and ReadPorts to the
 * recorder, then saves the device list. User clicks and FormShow share the enable methods, because
 * Qt emits clicked for the user's action and not for setChecked. The mail and database tests run
 * on worker threads and post their results back with a queued call, while a timer polls the push
 * of line names.
 */
#include "sys_settings_form.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHostInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "busy_cursor.h"
#include "common_dialogs.h"
#include "core/alarms/smtp_client.h"
#include "core/config/auto_run.h"
#include "core/config/default_record_dirs.h"
#include "core/config/home_folder.h"
#include "core/config/settings_save.h"
#include "core/config/text_format.h"
#include "core/devices/local_addresses.h"
#include "core/recorder/recorder.h"
#include "core/state/core_state.h"
#include "device_list_tab.h"
#include "file_choosers.h"
#include "folder_list_editor.h"
#include "qt_text.h"
#include "ui_sys_settings_form.h"

namespace kelvane::desktop {
namespace {

using core::TextId;

// How often the dialog looks whether the push of the line names has ended.
constexpr int kSyncPollMs = 50;
// The screen's height that a title bar and the desktop's panels take.
constexpr int kTitleAndPanels = 72;

// Where the default recording folders go on each disk.
constexpr const char* kDefaultRecordDirSuffix = "Temp/Quorvin Rec Files";

// Trims before the conversion, so blanks around a typed value do not reach the settings.
std::string Trimmed(const QString& text) {
  return ToUtf8(text.trimmed());
}

QStringList ToList(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines)
    list << ToQString(line);
  return list;
}

// Reads from top to bottom, so the result keeps the order shown in the list.
std::vector<std::string> Entries(const QListWidget* list) {
  std::vector<std::string> entries;
  for (int i = 0; i < list->count(); ++i)
    entries.push_back(ToUtf8(list->item(i)->text()));
  return entries;
}

// The validator must match the whole text, so the pattern needs no anchors. It limits what is
// typed or pasted, but setText is not held to it. The edit is the validator's parent and deletes
// it.
void SetValidator(QLineEdit* edit, const char* pattern) {
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QLatin1String(pattern)), edit));
}

// Copies under the lock and returns the copy, so the widgets are filled without holding a mutex
// that other threads may want.
std::vector<std::string> Copy(std::mutex& lock, const std::vector<std::string>& list) {
  std::lock_guard guard(lock);
  return list;
}

}  // namespace

// The order matters: setupUi creates the widgets that everything below uses, the message forms
// must exist before they are handed to the folder editors, and the device tab must be inserted
// before the loop that connects the page titles.
TSysSettingsForm::TSysSettingsForm(core::Recorder& recorder, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::SysSettingsForm>()),
      recorder_(recorder),
      state_(recorder.State()) {
  ui_->setupUi(this);
  msg_ = new MsgForm(state_.Texts, this);
  conf_ = new ConfForm(state_.Texts, this);
  program_ = ToUtf8(QCoreApplication::applicationFilePath());
  ChooseFolder = [this](const QString& title) { return ChooseFolderIn(this, title); };
  ChooseFile = [this] { return DefaultOpenFile(this, {}); };
  const FolderListEditor::Dialogs dialogs{state_.Texts, *msg_, *conf_, ChooseFolder};
  // The two folder editors are the same class on different widgets. They differ in the flag after
  // `dialogs` and in the title text of the folder chooser.
  record_dirs_ = new FolderListEditor(
      {ui_->listRecordDir, ui_->editNewRecordDir, ui_->btnNewRecordDirBrowse, ui_->btnAddDir,
       ui_->btnDelDir, ui_->btnReplaceDir, ui_->btnDriMoveup, ui_->btnDirMovedown},
      dialogs, true, TextId::LogSelectPathToSave, this);
  find_dirs_ = new FolderListEditor(
      {ui_->listFindDir, ui_->editNewFindDir, ui_->btnNewFindDirBrowse, ui_->btnAddFindDir,
       ui_->btnDelFindDir, ui_->btnReplaceFindDir, ui_->btnUpFindDir, ui_->btnDownFindDir},
      dialogs, false, TextId::LogSelectPathToSearch, this);
  devices_ = new DeviceListTab(ui_->PageControlSettings);
  devices_->setWindowTitle(QStringLiteral("设备地址"));
  // Inserted as the second tab from code, so pages from the form that follow it move up by one
  // index. Other methods therefore find a page's index with indexOf.
  ui_->PageControlSettings->insertTab(1, devices_, devices_->windowTitle());
  // A language file names the tabs by their pages' titles.
  for (int i = 0; i < ui_->PageControlSettings->count(); ++i) {
    QWidget* page = ui_->PageControlSettings->widget(i);
    // Looks the index up when the title changes instead of capturing i, which would go stale if a
    // tab were inserted or moved later.
    connect(page, &QWidget::windowTitleChanged, this, [this, page](const QString& title) {
      ui_->PageControlSettings->setTabText(ui_->PageControlSettings->indexOf(page), title);
    });
  }
  ui_->btnHelp->hide();
  ui_->pageDB->setCurrentIndex(0);
  sync_poll_ = new QTimer(this);
  // The interval is set here, but the timer starts with a push and stops when PollSync has seen
  // its end.
  sync_poll_->setInterval(kSyncPollMs);
  connect(sync_poll_, &QTimer::timeout, this, &TSysSettingsForm::PollSync);
  SetKeyFilters();
  ConnectHandlers();
}

// A std::thread that is still joinable when destroyed ends the program, so both workers are waited
// for. They capture `this`, which must stay valid until they have posted their results; Qt drops
// calls still queued for a destroyed object.
TSysSettingsForm::~TSysSettingsForm() {
  if (mail_worker_.joinable()) mail_worker_.join();
  if (db_worker_.joinable()) db_worker_.join();
}

// Each pattern ends in *, so an empty field passes; whether a value is required is decided on OK.
// A port field admits 70000 while typing, and ReadPorts checks the range.
void TSysSettingsForm::SetKeyFilters() {
  for (QLineEdit* port : {ui_->editWebAccessPort, ui_->editLocalPortMsgSrv,
                          ui_->editLocalPortMsgTcpSrv, ui_->editSmtpPort, ui_->editNoRecCallee})
    SetValidator(port, "[0-9]*");
  for (QComboBox* address : {ui_->comboLocalIPMsgSrv, ui_->comboLocalIPMsgTcpSrv}) {
    // The combos must be editable, since lineEdit() is null otherwise. The filter admits digits
    // and dots without checking the form of an address; 15 characters hold the longest one, four
    // groups of three digits and three dots.
    SetValidator(address->lineEdit(), "[0-9.]*");
    address->lineEdit()->setMaxLength(15);
  }
  for (QLineEdit* key : {ui_->editRecStartKey, ui_->editWPRecStartKey, ui_->editWPRecStopKey})
    SetValidator(key, "[0-9*#X]*");
  // The stop key's filter leaves out the X that the other three key fields accept.
  SetValidator(ui_->editRecStopKey, "[0-9*#]*");
}

// Most of the buttons use clicked, which setChecked does not emit. The Show methods therefore call
// the enable methods themselves after they set a tick.
void TSysSettingsForm::ConnectHandlers() {
  auto click = [this](QAbstractButton* button, void (TSysSettingsForm::*handler)()) {
    connect(button, &QAbstractButton::clicked, this, handler);
  };
  click(ui_->btnSure, &TSysSettingsForm::btnSureClick);
  click(ui_->btnCancel, &TSysSettingsForm::btnCancelClick);
  // The numbers are the stored values of RecControlMode. RecControlClick and CheckedRecControlMode
  // hold the same table, so a change here belongs in all three.
  const std::pair<QAbstractButton*, int> modes[] = {
      {ui_->rbRecHookControl, 0},   {ui_->rbRecKeyControl, 1}, {ui_->rbRecVoxControl, 2},
      {ui_->rbRecManualControl, 3}, {ui_->rbRecWPControl, 4},  {ui_->rbRecTRControl, 5}};
  for (const auto& [button, mode] : modes)
    connect(button, &QAbstractButton::clicked, this,
            [this, mode = mode] { RecControlClick(mode); });
  // The start key can be typed only while key start is chosen and its group is enabled, which
  // RecControlClick does for mode 4. This uses toggled, so it also follows when code switches the
  // radio buttons.
  auto key_start = [this] {
    const bool on = ui_->radioWPKeyStart->isChecked() && ui_->groupWPStart->isEnabled();
    ui_->labelWPRecStartKey->setEnabled(on);
    ui_->editWPRecStartKey->setEnabled(on);
  };
  connect(ui_->radioWPVoxStart, &QAbstractButton::toggled, this, key_start);
  connect(ui_->radioWPKeyStart, &QAbstractButton::toggled, this, key_start);

  click(ui_->checkAutoRun, &TSysSettingsForm::checkAutoRunClick);
  click(ui_->checkLimitMaxDtmfLen, &TSysSettingsForm::checkLimitMaxDtmfLenClick);
  click(ui_->checkStopRecvDtmf, &TSysSettingsForm::checkStopRecvDtmfClick);
  click(ui_->checkAutoAlert, &TSysSettingsForm::checkAutoAlertClick);
  click(ui_->checkAutoDel, &TSysSettingsForm::checkAutoDelClick);
  click(ui_->checkAutoDelHis, &TSysSettingsForm::checkAutoDelHisClick);
  click(ui_->checkWebAccess, &TSysSettingsForm::checkWebAccessClick);
  click(ui_->checkMsgServer, &TSysSettingsForm::checkMsgServerClick);
  click(ui_->checkMsgTcpServer, &TSysSettingsForm::checkMsgTcpServerClick);
  click(ui_->checkRecLogEnable, &TSysSettingsForm::checkRecLogEnableClick);
  click(ui_->checkWarningDisconn, &TSysSettingsForm::checkWarningDisconnClick);
  // Both alarm ticks share one handler, as either of them is enough to enable the ways of warning.
  click(ui_->checkWarningOffline, &TSysSettingsForm::checkWarningDisconnClick);
  click(ui_->checkWarnByMail, &TSysSettingsForm::checkWarnByMailClick);
  // The two ticks exclude each other, yet both may be off, which radio buttons would not allow.
  // Unticking one from code emits no clicked, so the two handlers do not call each other.
  connect(ui_->checkODBCIsMySql, &QAbstractButton::clicked, this, [this](bool on) {
    if (on) ui_->checkODBCIsOracle->setChecked(false);
  });
  connect(ui_->checkODBCIsOracle, &QAbstractButton::clicked, this, [this](bool on) {
    if (on) ui_->checkODBCIsMySql->setChecked(false);
  });
  // Also fires when code changes the index, but not when the same index is set again;
  // ShowMailLogDatabase therefore calls the handler itself.
  connect(ui_->comboDBConnMode, &QComboBox::currentIndexChanged, this,
          &TSysSettingsForm::comboDBConnModeChange);
  connect(ui_->radioDefaultAccess, &QAbstractButton::clicked, this,
          [this] { ui_->editAccessPath->setEnabled(false); });
  connect(ui_->radioUserAccess, &QAbstractButton::clicked, this,
          [this] { ui_->editAccessPath->setEnabled(true); });
  connect(ui_->btnAccessPathBrowse, &QAbstractButton::clicked, this, [this] {
    const QString file = ChooseFile().trimmed();
    if (!file.isEmpty()) ui_->editAccessPath->setText(file);
  });
  // The links show the port they were built with, so they are greyed once the user types another.
  // textEdited is not emitted by setText, so filling the dialog does not grey them.
  connect(ui_->editWebAccessPort, &QLineEdit::textEdited, this, [this] {
    ui_->URLLabelWebAccess1->setEnabled(false);
    ui_->URLLabelWebAccess2->setEnabled(false);
  });
  // textChanged also fires when the dialog fills the memo; showing_ keeps that from counting as
  // the user's edit.
  connect(ui_->memoMailContent, &QPlainTextEdit::textChanged, this, [this] {
    if (!showing_) mail_body_edited_ = true;
  });

  click(ui_->btnAddDftDir, &TSysSettingsForm::btnAddDftDirClick);
  // toggled passes its new state straight to setEnabled, so the path field follows the tick from
  // the user and from code alike.
  connect(ui_->checkFindPath1, &QAbstractButton::toggled, ui_->editFindPath1, &QWidget::setEnabled);
  connect(ui_->checkFindPath2, &QAbstractButton::toggled, ui_->editFindPath2, &QWidget::setEnabled);
  connect(ui_->btnFindPath1Browse, &QAbstractButton::clicked, this,
          [this] { BrowseRoot(ui_->editFindPath1); });
  connect(ui_->btnFindPath2Browse, &QAbstractButton::clicked, this,
          [this] { BrowseRoot(ui_->editFindPath2); });
  // The add button is usable only while there is something to add; blanks alone do not count.
  connect(ui_->editNoRecCallee, &QLineEdit::textChanged, this, [this](const QString& text) {
    ui_->btnAddNoRecCallee->setEnabled(!text.trimmed().isEmpty());
  });
  click(ui_->btnAddNoRecCallee, &TSysSettingsForm::btnAddNoRecCalleeClick);
  click(ui_->btnDelNoRecCallee, &TSysSettingsForm::btnDelNoRecCalleeClick);

  click(ui_->btnSyncOnboardParams, &TSysSettingsForm::btnSyncOnboardParamsClick);
  click(ui_->btnOpenFireWall, &TSysSettingsForm::btnOpenFireWallClick);
  click(ui_->btnBrowseBackupDir, &TSysSettingsForm::btnBrowseBackupDirClick);
  click(ui_->btnClearBackupFlag, &TSysSettingsForm::btnClearBackupFlagClick);
  click(ui_->btnSendWarnMailTest, &TSysSettingsForm::btnSendWarnMailTestClick);
  click(ui_->btnTestDBConn, &TSysSettingsForm::btnTestDBConnClick);
}

// Later steps depend on the tabs hidden here: ShowWebAccess does not fill a hidden web tab,
// ReadPorts passes over fields on hidden tabs, and SaveSettings reports whether the web tab is
// shown.
void TSysSettingsForm::ApplyFeatureSwitches() {
  const auto s = state_.SystemSettings.get();
  QTabWidget* tabs = ui_->PageControlSettings;
  tabs->setTabVisible(tabs->indexOf(ui_->tabWebAccess), s->FuncControl.WebFuncEnable);
  // Function type 1 hides four recording tabs and four general controls, and shows the button that
  // pushes the line names. The other types get the reverse.
  const bool single = s->CommonInfo.AppFuncType == 1;
  for (QWidget* page :
       {ui_->tabRecordControl, ui_->tabRecord, ui_->tabOutRecException, ui_->tabWPRec})
    tabs->setTabVisible(tabs->indexOf(page), !single);
  ui_->btnSyncOnboardParams->setVisible(single);
  for (QWidget* control : {static_cast<QWidget*>(ui_->checkSendSessionID),
                           static_cast<QWidget*>(ui_->checkDisableDevWeb),
                           static_cast<QWidget*>(ui_->checkLimitMaxDtmfLen),
                           static_cast<QWidget*>(ui_->spinMaxDtmfLen)})
    control->setVisible(!single);
}

void TSysSettingsForm::TranslateLists(const core::TLanguageFile& language) {
  devices_->TranslateLists(language);
}

// Finds a size at which the largest tab fits. `around` is what the dialog needs beside a page: a
// dialog of 800 x 600 with a page of 760 x 480 gives 40 x 120. With contents of 900 x 700 the
// dialog wants 940 x 820, and a screen area 768 high limits that to 768 - 72 = 696.
void TSysSettingsForm::FitToTabs() {
  // Runs the layout now, because the dialog is not yet visible and its page would otherwise still
  // have a size from before the layout.
  layout()->activate();
  QTabWidget* tabs = ui_->PageControlSettings;
  const QSize around = size() - tabs->currentWidget()->size();
  QSize content;
  for (int i = 0; i < tabs->count(); ++i) {
    QWidget* page = tabs->widget(i);
    // A tab that scrolls asks for its contents' size, and room for its scroll bar.
    const auto* scroll = page->findChild<QScrollArea*>();
    content = content.expandedTo(scroll != nullptr && scroll->widget() != nullptr
                                     ? scroll->widget()->sizeHint() +
                                           QSize(scroll->verticalScrollBar()->sizeHint().width(), 0)
                                     : page->sizeHint());
  }
  // A title bar and the desktop's panels take part of the screen's height.
  const QRect screen = this->screen()->availableGeometry();
  const QSize room(screen.width(), screen.height() - kTitleAndPanels);
  // The minimum size is applied last, so it wins over the screen's room when the two conflict.
  resize((content + around).boundedTo(room).expandedTo(minimumSizeHint()));
}

// The size is fitted once, so later shows keep the size the user gave the dialog. Spontaneous
// events come from the window system, for example when a minimised window is restored; loading the
// settings then would throw away unsaved edits.
void TSysSettingsForm::showEvent(QShowEvent* event) {
  if (!sized_) {
    sized_ = true;
    FitToTabs();
  }
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

QString TSysSettingsForm::Text(TextId id) const {
  return ToQString((*state_.Texts.get())[id]);
}

void TSysSettingsForm::Alert(const QString& caption, const QString& text, MessageKind kind) {
  msg_->ShowModal(caption, text, kind);
}

// ---------------------------------------------------------------------------
// Showing the settings

void TSysSettingsForm::FormShow() {
  // Stays set until the end of the method, so that filling the mail memo is not taken for an edit.
  showing_ = true;
  // One snapshot serves the Show methods called below, so the tabs agree with each other even if
  // the settings are replaced meanwhile.
  const auto s = state_.SystemSettings.get();
  // Runs before ShowRemoteControl, which then puts the saved addresses into the combos' edit
  // fields.
  FillLocalIPLists();
  ShowGeneral(*s);
  devices_->LoadDevices(TavoIniPath());
  devices_->ApplyConnModeRule();
  ShowRecordControl(*s);
  record_dirs_->Show(Copy(state_.RecordDirsLock, state_.RecordDirs));
  find_dirs_->Show(Copy(state_.FindDirsLock, state_.FindDirs));
  const auto& roots = s->NewSearchPathParams;
  ui_->checkFindPath1->setChecked(roots.NewPath1Enable);
  ui_->editFindPath1->setText(ToQString(roots.NewPath1).trimmed());
  ui_->editFindPath1->setEnabled(roots.NewPath1Enable);
  ui_->checkFindPath2->setChecked(roots.NewPath2Enable);
  ui_->editFindPath2->setText(ToQString(roots.NewPath2).trimmed());
  ui_->editFindPath2->setEnabled(roots.NewPath2Enable);
  ShowDiskSpace(*s);
  ui_->editBackupDir->setText(ToQString(s->BackupInfo.BackupPath));
  ui_->editLastBackupDate->setText(ToQString(s->BackupInfo.LastBackupDate));
  // There is nothing to clear without a date, so the button follows the field's contents.
  ui_->btnClearBackupFlag->setEnabled(!ui_->editLastBackupDate->text().trimmed().isEmpty());
  ShowRemoteControl(*s);
  ShowWebAccess(*s);
  ShowWarning(*s);
  ui_->listNoRecCallee->clear();
  // Blank entries are left out and the others trimmed, which matches what btnAddNoRecCalleeClick
  // lets into the list.
  for (const std::string& number : Copy(state_.ForbiddenNumbersLock, state_.ForbiddenNumbers))
    if (!QString::fromStdString(number).trimmed().isEmpty())
      ui_->listNoRecCallee->addItem(ToQString(number).trimmed());
  // Reset after the list is filled, so that only the user's own additions and removals cause it to
  // be saved.
  numbers_edited_ = false;
  ui_->editNoRecCallee->clear();
  ui_->btnAddNoRecCallee->setEnabled(false);
  ui_->btnDelNoRecCallee->setEnabled(ui_->listNoRecCallee->count() > 0);
  if (ui_->listNoRecCallee->count() > 0) ui_->listNoRecCallee->setCurrentRow(0);
  ShowMailLogDatabase(*s);
  // The edited flags must be cleared after the controls are filled, or an unchanged dialog would
  // count as edited on OK.
  mail_body_edited_ = false;
  devices_->SetDeviceListEdited(false);
  ui_->PageControlSettings->setCurrentIndex(0);
  ui_->checkAutoRun->setFocus();
  showing_ = false;
}

void TSysSettingsForm::FillLocalIPLists() {
  std::vector<std::string> addresses;
  core::GetLocalIPAddresses(addresses);
  devices_->FillLocalIPList(ToList(addresses));
  for (QComboBox* combo : {ui_->comboLocalIPMsgSrv, ui_->comboLocalIPMsgTcpSrv}) {
    // Refilling a combo replaces the text in its edit field, so that text is kept and put back.
    // This matters for an address that is not among the computer's present ones.
    const QString text = combo->currentText();
    combo->clear();
    combo->addItems(ToList(addresses));
    combo->setEditText(text);
  }
}

void TSysSettingsForm::ShowGeneral(const core::Settings& s) {
  ui_->checkAutoRun->setChecked(s.CommonInfo.AutoRunEnable);
  ui_->cbAutoRunMode->setCurrentIndex(s.CommonInfo.AutoRunMode);
  ui_->editSystemID->setText(ToQString(s.SessionIDInfo.SystemID));
  ui_->checkShowLangForm->setChecked(s.CommonInfo.ShowLangSelAtStart);
  ui_->checkSendSessionID->setChecked(s.SessionIDInfo.SendToDevice);
  ui_->checkDisableDevWeb->setChecked(s.CommonInfo.ForbidDevWebOnConn);
  ui_->checkLimitMaxDtmfLen->setChecked(s.DtmfInfo.LimitMaxLen);
  ui_->spinMaxDtmfLen->setValue(s.DtmfInfo.MaxLen);
  ui_->checkStopRecvDtmf->setChecked(s.DtmfInfo.StopRecvWhenHookCtrl);
  ui_->spinDtmfRecvSecs->setValue(s.DtmfInfo.StopRecvSecs);
  // The three calls bring the dependent fields in line with the ticks just set, since setChecked
  // emits no clicked.
  checkAutoRunClick();
  checkLimitMaxDtmfLenClick();
  checkStopRecvDtmfClick();
}

void TSysSettingsForm::ShowRecordControl(const core::Settings& s) {
  const auto& r = s.RecInfo;
  ui_->checkPolarity->setChecked(r.PolarityEnable);
  ui_->editRecStartKey->setText(ToQString(r.RecStartKey));
  ui_->editRecStopKey->setText(ToQString(r.RecStopKey));
  ui_->editWPRecStartKey->setText(ToQString(r.WPRecStartKey));
  ui_->editWPRecStopKey->setText(ToQString(r.WPRecStopKey));
  (r.WPRecStartByKey ? ui_->radioWPKeyStart : ui_->radioWPVoxStart)->setChecked(true);
  ui_->checkNewRecPerHour->setChecked(r.NewRecPerHourt);
  // Comes after the start radio buttons are set, because RecControlClick reads radioWPKeyStart to
  // decide whether the start key is enabled.
  RecControlClick(r.RecControlMode);
  ui_->cbRecCompressMode->setCurrentIndex(r.RecCompressMode);
  ui_->checkAgc->setChecked(r.AgcEnable);
  (r.FileNameRule == 0 ? ui_->radioRecFileNameRuleChanNo : ui_->radioRecFileNameRuleLineName)
      ->setChecked(true);
  // Rule 0 is by date and 1 by channel; any other value shows as channel and date, which
  // FromControls stores as 2.
  QAbstractButton* folder = r.FolderRule == 0   ? ui_->radioRecFolderRuleByDate
                            : r.FolderRule == 1 ? ui_->radioRecFolderRuleByChan
                                                : ui_->radioRecFolderRuleByChanDate;
  folder->setChecked(true);
}

void TSysSettingsForm::ShowDiskSpace(const core::Settings& s) {
  const auto& l = s.LackSpaceInfo;
  ui_->editMinDiskSpace->setValue(l.MinDiskSpace);
  ui_->checkAutoDel->setChecked(l.AutoDelEnable);
  ui_->editSpaceThreshToDel->setValue(l.SpaceThreshToDel);
  ui_->editAutoDelFileNum->setValue(l.FileNumToDel);
  checkAutoDelClick();
  ui_->checkAutoAlert->setChecked(l.AutoAlertEnable);
  ui_->editSpaceThreshToAlert->setValue(l.SpaceThreshToAlert);
  checkAutoAlertClick();
  const auto& h = s.AutoDelHisDataInfo;
  ui_->checkAutoDelHis->setChecked(h.AutoDelEnable);
  ui_->spinEditAutoDelHisDays->setValue(h.DelDaysAgo);
  // A text that is not in this format gives an invalid time, which the edit ignores, so it keeps
  // the time it had. FromControls writes the same format.
  ui_->DTTimeAutoDelHis->setTime(
      QTime::fromString(ToQString(h.StartTime), QStringLiteral("HH:mm:ss")));
  ui_->checkAutoDelHisAtBoot->setChecked(h.DelEnableAtBoot);
  // The enabled states are set directly here. checkAutoDelHisClick would also untick the choice to
  // delete at boot when the main tick is off, and the saved value would no longer be shown.
  ui_->checkAutoDelHisAtBoot->setEnabled(h.AutoDelEnable);
  ui_->spinEditAutoDelHisDays->setEnabled(h.AutoDelEnable);
  ui_->DTTimeAutoDelHis->setEnabled(h.AutoDelEnable);
  ui_->groupAutoDelHis->setVisible(h.FuncVisible);
}

// The ticks are set before the two handlers run, as these read the ticks to enable the address and
// port fields.
void TSysSettingsForm::ShowRemoteControl(const core::Settings& s) {
  ui_->checkMsgServer->setChecked(s.MsgServer.RunEnable);
  ui_->comboLocalIPMsgSrv->setEditText(ToQString(s.MsgServer.LocalIP));
  ui_->editLocalPortMsgSrv->setText(QString::number(s.MsgServer.LocalPort));
  checkMsgServerClick();
  ui_->checkMsgTcpServer->setChecked(s.TcpMsgServer.RunEnable);
  ui_->comboLocalIPMsgTcpSrv->setEditText(ToQString(s.TcpMsgServer.LocalIP));
  ui_->editLocalPortMsgTcpSrv->setText(QString::number(s.TcpMsgServer.LocalPort));
  checkMsgTcpServerClick();
}

void TSysSettingsForm::ShowWebAccess(const core::Settings& s) {
  const QTabWidget* tabs = ui_->PageControlSettings;
  // On a hidden tab the controls keep what they had. SaveSettings passes web_tab_present along so
  // that the write plan knows whether the tab was there.
  if (!tabs->isTabVisible(tabs->indexOf(ui_->tabWebAccess))) return;
  ui_->checkWebAccess->setChecked(s.WebAccessInfo.RunEnable);
  ui_->editWebAccessPort->setText(QString::number(s.WebAccessInfo.RunPort));
  checkWebAccessClick();
  ShowWebAddresses(s.WebAccessInfo.RunPort);
}

// Both links are enabled again here, which undoes the greying done when the port was edited.
void TSysSettingsForm::ShowWebAddresses(int port) {
  const QString suffix = QLatin1Char(':') + QString::number(port);
  // A single arg() fills both %1 marks, the link target and the visible text. The text is escaped
  // first because the label shows it as HTML.
  auto link = [](const QString& url) {
    return QStringLiteral("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped());
  };
  ui_->URLLabelWebAccess1->setEnabled(true);
  ui_->URLLabelWebAccess2->setEnabled(true);
  ui_->URLLabelWebAccess1->setText(
      link(QStringLiteral("http://") + QHostInfo::localHostName() + suffix));
  std::vector<std::string> addresses;
  core::GetLocalIPAddresses(addresses);
  // The second link uses the first local address found and is hidden when the computer has none;
  // front() on an empty list must not be reached.
  ui_->URLLabelWebAccess2->setVisible(!addresses.empty());
  if (!addresses.empty())
    ui_->URLLabelWebAccess2->setText(
        link(QStringLiteral("http://") + ToQString(addresses.front()) + suffix));
}

void TSysSettingsForm::ShowWarning(const core::Settings& s) {
  const auto& w = s.WarnParams;
  ui_->checkWarningDisconn->setChecked(w.DisconnAlarmEnable);
  ui_->checkWarningOffline->setChecked(w.OfflineAlarmEnable);
  ui_->checkWarnByBuzzer->setChecked(w.ByBuzzle);
  ui_->checkWarnByMail->setChecked(w.ByMail);
  ui_->editWarnMailToAddress->setText(ToQString(w.MailToAddress));
  ui_->editWarnMailFromAddress->setText(ToQString(w.MailFromAddress));
  ui_->editWarnMailSubject->setText(ToQString(w.MailSubject));
  ui_->memoWarnMailContent->setPlainText(ToQString(w.MailContent));
  ui_->spinWarnMailInterval->setValue(w.MailInterval);
  ui_->editSmtpAccount->setText(ToQString(w.SmtpAccount));
  ui_->editSmtpPassword->setText(ToQString(w.SmtpPassword));
  ui_->editSmtpHost->setText(ToQString(w.SmtpServer));
  ui_->editSmtpPort->setText(QString::number(w.SmtpPort));
  // Hides the mail controls when the function is off. The fields are filled all the same, so
  // FromControls reads back the saved values and not blanks.
  const bool mail = s.FuncControl.WarnByMailFunc;
  for (QWidget* control :
       {static_cast<QWidget*>(ui_->checkWarnByMail), static_cast<QWidget*>(ui_->groupWarnMailInfo),
        static_cast<QWidget*>(ui_->groupWarnMailSmtp),
        static_cast<QWidget*>(ui_->btnSendWarnMailTest)})
    control->setVisible(mail);
  // Runs after both alarm ticks and the mail tick are set, since it reads all three.
  checkWarningDisconnClick();
}

void TSysSettingsForm::ShowMailLogDatabase(const core::Settings& s) {
  ui_->editMailSubject->setText(ToQString(s.MailParams.SubjectTemplate));
  // Without template lines the memo keeps the text it already has.
  if (!s.MailTemplateLines.empty())
    ui_->memoMailContent->setPlainText(ToList(s.MailTemplateLines).join(QLatin1Char('\n')));

  // The buttons are found by object name: level 3 ticks the one named radioLogLevel3. Renaming
  // them in the form breaks this and the reading in FromControls.
  const QList<QAbstractButton*> levels =
      ui_->groupLogLevelSettings->findChildren<QAbstractButton*>();
  for (QAbstractButton* level : levels)
    level->setChecked(level->objectName() ==
                      QStringLiteral("radioLogLevel") + QString::number(s.LogLevel));
  ui_->checkRecLogEnable->setChecked(s.RecLog.Enable);
  (s.RecLog.FileType != 0 ? ui_->radioRecLogTxt : ui_->radioRecLogCsv)->setChecked(true);
  checkRecLogEnableClick();

  const auto& db = s.DBInfo;
  ui_->comboDBConnMode->setCurrentIndex(db.ConnMode);
  ui_->comboODBCDsn->setEditText(ToQString(db.ODBCDsn));
  ui_->editODBCUser->setText(ToQString(db.ODBCUser));
  ui_->editODBCPass->setText(ToQString(db.ODBCPass));
  ui_->checkODBCIsMySql->setChecked(db.ODBCIsMySql);
  ui_->checkODBCIsOracle->setChecked(db.ODBCIsOracle);
  ui_->editSqlSrvName->setText(ToQString(db.SqlSrvName));
  ui_->editSqlSrvDBName->setText(ToQString(db.SqlSrvDBName));
  ui_->editSqlSrvUser->setText(ToQString(db.SqlSrvUser));
  ui_->editSqlSrvPass->setText(ToQString(db.SqlSrvPass));
  // Called directly because setting an index that is already current emits no change signal, and
  // the page would not be matched to it.
  comboDBConnModeChange();
  ui_->radioDefaultAccess->setChecked(db.LocalAccess);
  ui_->radioUserAccess->setChecked(!db.LocalAccess);
  ui_->editAccessPath->setText(ToQString(db.UserAccessPath));
  ui_->editAccessPath->setEnabled(!db.LocalAccess);
}

// ---------------------------------------------------------------------------
// Enable rules

void TSysSettingsForm::RecControlClick(int mode) {
  const std::pair<QAbstractButton*, int> buttons[] = {
      {ui_->rbRecHookControl, 0},   {ui_->rbRecKeyControl, 1}, {ui_->rbRecVoxControl, 2},
      {ui_->rbRecManualControl, 3}, {ui_->rbRecWPControl, 4},  {ui_->rbRecTRControl, 5}};
  // A mode outside 0..5 ticks none of them.
  for (const auto& [button, tag] : buttons) {
    // An exclusive button that is ticked cannot be unticked by setChecked(false). Exclusiveness is
    // lifted for the change and then restored.
    button->setAutoExclusive(false);
    button->setChecked(tag == mode);
    button->setAutoExclusive(true);
  }
  ui_->checkPolarity->setEnabled(mode == 0);
  for (QWidget* key :
       {static_cast<QWidget*>(ui_->labelRecStartKey), static_cast<QWidget*>(ui_->editRecStartKey),
        static_cast<QWidget*>(ui_->labelRecStopKey), static_cast<QWidget*>(ui_->editRecStopKey)})
    key->setEnabled(mode == 1);
  // Enabling groupWPStart comes before the start key is decided, which needs both mode 4 and the
  // key start choice.
  for (QWidget* wp :
       {static_cast<QWidget*>(ui_->labelWPRecStopKey), static_cast<QWidget*>(ui_->editWPRecStopKey),
        static_cast<QWidget*>(ui_->groupWPStart)})
    wp->setEnabled(mode == 4);
  const bool key_start = mode == 4 && ui_->radioWPKeyStart->isChecked();
  ui_->labelWPRecStartKey->setEnabled(key_start);
  ui_->editWPRecStartKey->setEnabled(key_start);
  ui_->checkNewRecPerHour->setEnabled(mode == 5);
}

// Returns 0 when no button is ticked, so a stored mode outside 0 to 5, which shows none ticked,
// reads back as 0.
int TSysSettingsForm::CheckedRecControlMode() const {
  const std::pair<QAbstractButton*, int> buttons[] = {
      {ui_->rbRecHookControl, 0},   {ui_->rbRecKeyControl, 1}, {ui_->rbRecVoxControl, 2},
      {ui_->rbRecManualControl, 3}, {ui_->rbRecWPControl, 4},  {ui_->rbRecTRControl, 5}};
  for (const auto& [button, tag] : buttons)
    if (button->isChecked()) return tag;
  return 0;
}

void TSysSettingsForm::checkAutoRunClick() {
  ui_->cbAutoRunMode->setEnabled(ui_->checkAutoRun->isChecked());
}

void TSysSettingsForm::checkLimitMaxDtmfLenClick() {
  ui_->spinMaxDtmfLen->setEnabled(ui_->checkLimitMaxDtmfLen->isChecked());
}

void TSysSettingsForm::checkStopRecvDtmfClick() {
  ui_->spinDtmfRecvSecs->setEnabled(ui_->checkStopRecvDtmf->isChecked());
}

void TSysSettingsForm::checkAutoAlertClick() {
  ui_->editSpaceThreshToAlert->setEnabled(ui_->checkAutoAlert->isChecked());
}

void TSysSettingsForm::checkAutoDelClick() {
  const bool on = ui_->checkAutoDel->isChecked();
  ui_->editSpaceThreshToDel->setEnabled(on);
  ui_->editAutoDelFileNum->setEnabled(on);
}

void TSysSettingsForm::checkAutoDelHisClick() {
  const bool on = ui_->checkAutoDelHis->isChecked();
  ui_->spinEditAutoDelHisDays->setEnabled(on);
  ui_->DTTimeAutoDelHis->setEnabled(on);
  ui_->checkAutoDelHisAtBoot->setEnabled(on);
  // Deleting at boot makes no sense without automatic deletion, so the user's unticking clears it
  // as well. Ticking again does not bring it back.
  if (!on) ui_->checkAutoDelHisAtBoot->setChecked(false);
}

void TSysSettingsForm::checkWebAccessClick() {
  const bool on = ui_->checkWebAccess->isChecked();
  // The tick's siblings, inside the tab's scrolling contents.
  QWidget* contents = ui_->checkWebAccess->parentWidget();
  // Direct children are enough, because a disabled widget disables everything inside it. The tick
  // itself is left out, or it could not be turned on again.
  for (QWidget* child : contents->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child != ui_->checkWebAccess) child->setEnabled(on);
}

void TSysSettingsForm::checkMsgServerClick() {
  const bool on = ui_->checkMsgServer->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(ui_->labelLocalIPMsgSrv),
                     static_cast<QWidget*>(ui_->comboLocalIPMsgSrv),
                     static_cast<QWidget*>(ui_->labelLocalPortMsgSrv),
                     static_cast<QWidget*>(ui_->editLocalPortMsgSrv)})
    w->setEnabled(on);
}

void TSysSettingsForm::checkMsgTcpServerClick() {
  const bool on = ui_->checkMsgTcpServer->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(ui_->labelLocalIPMsgTcpSrv),
                     static_cast<QWidget*>(ui_->comboLocalIPMsgTcpSrv),
                     static_cast<QWidget*>(ui_->labelLocalPortMsgTcpSrv),
                     static_cast<QWidget*>(ui_->editLocalPortMsgTcpSrv)})
    w->setEnabled(on);
}

void TSysSettingsForm::checkRecLogEnableClick() {
  const bool on = ui_->checkRecLogEnable->isChecked();
  ui_->radioRecLogCsv->setEnabled(on);
  ui_->radioRecLogTxt->setEnabled(on);
}

void TSysSettingsForm::checkWarningDisconnClick() {
  const bool on = ui_->checkWarningDisconn->isChecked() || ui_->checkWarningOffline->isChecked();
  ui_->groupWarningWays->setEnabled(on);
  // The mail groups are brought up to date only while warnings are on; otherwise they keep the
  // enabled state last given to them.
  if (on) checkWarnByMailClick();
}

void TSysSettingsForm::checkWarnByMailClick() {
  const bool on = ui_->checkWarnByMail->isChecked();
  ui_->groupWarnMailInfo->setEnabled(on);
  ui_->groupWarnMailSmtp->setEnabled(on);
}

void TSysSettingsForm::comboDBConnModeChange() {
  const int mode = ui_->comboDBConnMode->currentIndex();
  // The stack has three pages: modes 0 and 1 have their own, and every other index, including -1
  // for no choice, shows page 2.
  ui_->pageDB->setCurrentIndex(mode == 0 ? 0 : mode == 1 ? 1 : 2);
}

// ---------------------------------------------------------------------------
// Folder and number lists

void TSysSettingsForm::btnAddDftDirClick() {
  // Hands the default folder of each disk to the record folder editor, which appends them to its
  // list.
  record_dirs_->AppendCreating(core::DefaultRecordDirs(kDefaultRecordDirSuffix, false));
}

void TSysSettingsForm::BrowseRoot(QLineEdit* edit) {
  // A cancelled chooser gives an empty text, which leaves the field as it was.
  const QString chosen = ChooseFolder(Text(TextId::LogSelectPathToSearch)).trimmed();
  if (!chosen.isEmpty() && chosen != edit->text().trimmed()) edit->setText(chosen);
}

// Compares with the whole list first, so a number is not entered twice. On a duplicate the typed
// text stays in the field for correction.
void TSysSettingsForm::btnAddNoRecCalleeClick() {
  const QString number = ui_->editNoRecCallee->text().trimmed();
  if (number.isEmpty()) return;
  // Typed and pasted text alike pass the digits-only filter.
  if (core::ContainsNumber(Entries(ui_->listNoRecCallee), ToUtf8(number))) {
    Alert(Text(TextId::MsgBoxAlerting), Text(TextId::LogNumberAlreadyExist), MessageKind::kWarning);
    ui_->editNoRecCallee->setFocus();
    return;
  }
  ui_->listNoRecCallee->addItem(number);
  ui_->editNoRecCallee->clear();
  ui_->btnAddNoRecCallee->setEnabled(false);
  // The first entry is selected and makes deletion possible. With more entries the selection and
  // the button are left alone.
  if (ui_->listNoRecCallee->count() == 1) {
    ui_->listNoRecCallee->setCurrentRow(0);
    ui_->btnDelNoRecCallee->setEnabled(true);
  }
  numbers_edited_ = true;
}

void TSysSettingsForm::btnDelNoRecCalleeClick() {
  QListWidgetItem* item = ui_->listNoRecCallee->currentItem();
  if (item == nullptr || item->text().trimmed().isEmpty()) return;
  // takeItem hands the item over to the caller, so it must be deleted here.
  delete ui_->listNoRecCallee->takeItem(ui_->listNoRecCallee->row(item));
  numbers_edited_ = true;
  if (ui_->listNoRecCallee->count() == 0) ui_->btnDelNoRecCallee->setEnabled(false);
}

bool TSysSettingsForm::RecordDirsEdited() const {
  return record_dirs_->Edited();
}

bool TSysSettingsForm::FindDirsEdited() const {
  return find_dirs_->Edited();
}

// Returns 0 when no two record folders share a file system, else shows the clash and returns -1.
// SaveSettings compares with -1 to stop.
int TSysSettingsForm::CheckOneDirPerDrive() {
  const std::vector<std::string> dirs = Entries(ui_->listRecordDir);
  const auto shared = core::FindSharedFileSystem(dirs, FileSystems);
  if (!shared) return 0;
  // The pair holds two indexes into `dirs`, and the message names the folder at the second one.
  Alert(Text(TextId::MsgBoxError),
        ToQString(dirs[shared->second]) + QLatin1Char(' ') + Text(TextId::LogLimitPathAlert));
  return -1;
}

// ---------------------------------------------------------------------------
// Buttons

void TSysSettingsForm::btnSyncOnboardParamsClick() {
  // A valid future means a push is still running or its outcome has not been fetched, so no second
  // one is started.
  if (sync_.valid()) return;
  // The push pauses between commands on a worker; its outcome is told when
  // it has ended.
  sync_ = recorder_.PushLineNamesToDevices();
  ui_->btnSyncOnboardParams->setEnabled(false);
  sync_poll_->start();
}

void TSysSettingsForm::PollSync() {
  using namespace std::chrono_literals;
  // Waiting for 0 ms only asks for the state, so the UI thread is not blocked; get() on an
  // unfinished push would wait until its end.
  if (!sync_.valid() || sync_.wait_for(0ms) != std::future_status::ready) return;
  // Stopped before a message is shown, so the timer does not fire while the message is open.
  sync_poll_->stop();
  ui_->btnSyncOnboardParams->setEnabled(true);
  std::optional<core::LinePushOutcome> outcome;
  try {
    // Throws std::future_error when the worker gave up its promise without a value. The outcome
    // then stays empty and is reported as a failed operation.
    outcome = sync_.get();
  } catch (const std::future_error&) {
    // The push ended without an outcome.
  }
  // Leaves the future invalid in either case, which allows btnSyncOnboardParamsClick to start the
  // next push.
  sync_ = {};
  if (!outcome) {
    Alert(Text(TextId::MsgBoxError), Text(TextId::LogOperationFail));
  } else if (outcome->failed > 0) {
    Alert(Text(TextId::MsgBoxError),
          ToQString(core::FormatText((*state_.Texts.get())[TextId::LogSyncToDeviceFail],
                                     {std::int64_t{outcome->failed}})));
  } else {
    Alert(Text(TextId::MsgBoxAlerting), Text(TextId::LogOperationDone));
  }
}

void TSysSettingsForm::btnOpenFireWallClick() {
  // The system's firewall is managed outside the program: the user learns
  // which port to open.
  const auto port = core::ParsePort(Trimmed(ui_->editWebAccessPort->text()));
  const std::int64_t shown = port ? *port : state_.SystemSettings.get()->WebAccessInfo.RunPort;
  Alert(Text(TextId::MsgBoxAlerting),
        ToQString(core::FormatText((*state_.Texts.get())[TextId::LogFirewallPort], {shown})));
}

void TSysSettingsForm::btnBrowseBackupDirClick() {
  const QString chosen = ChooseFolder(Text(TextId::LogSelectBackupPath)).trimmed();
  if (!chosen.isEmpty()) ui_->editBackupDir->setText(chosen);
}

void TSysSettingsForm::btnClearBackupFlagClick() {
  // Only the field is cleared here. The empty date goes into the settings on OK, and Cancel leaves
  // the stored one as it is.
  ui_->editLastBackupDate->clear();
  ui_->btnClearBackupFlag->setEnabled(false);
}

void TSysSettingsForm::btnSendWarnMailTestClick() {
  // The thread stays joinable until MailTestDone has joined it, so this also covers the time
  // between the end of sending and the queued call.
  if (mail_worker_.joinable()) return;
  core::SmtpAccount account;
  account.host = Trimmed(ui_->editSmtpHost->text());
  // Text that is not a port becomes 0, which the worker reports as a failure to connect without
  // trying to send.
  account.port = core::ParsePort(Trimmed(ui_->editSmtpPort->text())).value_or(0);
  account.user = Trimmed(ui_->editSmtpAccount->text());
  account.password = Trimmed(ui_->editSmtpPassword->text());
  core::MailContent mail;
  mail.to = Trimmed(ui_->editWarnMailToAddress->text());
  mail.from = Trimmed(ui_->editWarnMailFromAddress->text());
  // Control characters are removed because the subject becomes a mail header line, where a line
  // break would start another header.
  mail.subject = core::StripControls(Trimmed(ui_->editWarnMailSubject->text()));
  mail.body = ToUtf8(ui_->memoWarnMailContent->toPlainText());
  ui_->btnSendWarnMailTest->setEnabled(false);
  // The values are read from the widgets before this point and moved into the thread, as widgets
  // may be used on the UI thread only.
  mail_worker_ = std::thread([this, account = std::move(account), mail = std::move(mail)] {
    core::SmtpOutcome outcome;
    if (account.port == 0) {
      outcome.stage = core::SmtpOutcome::Stage::kConnectFailed;
      outcome.error = "port";
    } else {
      outcome = core::SendMail(account, mail, std::chrono::system_clock::now());
    }
    // The queued call runs MailTestDone on the thread of `this`, where it may touch widgets and
    // join the worker.
    QMetaObject::invokeMethod(
        this, [this, outcome] { MailTestDone(outcome); }, Qt::QueuedConnection);
  });
}

void TSysSettingsForm::MailTestDone(const core::SmtpOutcome& outcome) {
  // The worker posts its result as its last step, so this join is short. It is needed before the
  // next test, since assigning to a joinable std::thread ends the program.
  if (mail_worker_.joinable()) mail_worker_.join();
  ui_->btnSendWarnMailTest->setEnabled(true);
  QString text;
  switch (outcome.stage) {
    case core::SmtpOutcome::Stage::kSent:
      text = Text(TextId::MailTestSent);
      break;
    case core::SmtpOutcome::Stage::kConnectFailed:
      text = Text(TextId::MailTestConnectFailed) + ToQString(outcome.error);
      break;
    case core::SmtpOutcome::Stage::kSendFailed:
      text = Text(TextId::MailTestSendFailed) + ToQString(outcome.error);
      break;
  }
  const bool sent = outcome.stage == core::SmtpOutcome::Stage::kSent;
  Alert(Text(sent ? TextId::MsgBoxAlerting : TextId::MsgBoxError), text);
}

void TSysSettingsForm::btnTestDBConnClick() {
  if (db_worker_.joinable()) return;
  // The test uses the values now in the controls, so a connection can be tried before it is saved.
  const core::Settings values = FromControls();
  // The probe is made on the UI thread and then moved into the worker, which does nothing but run
  // it and post the result.
  auto probe = recorder_.DatabaseProbe(values.DBInfo);
  ui_->btnTestDBConn->setEnabled(false);
  // Qt stacks override cursors, so this call has its counterpart in DatabaseTestDone.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  db_worker_ = std::thread([this, probe = std::move(probe)] {
    const core::DbProbeResult result = probe();
    QMetaObject::invokeMethod(
        this, [this, result] { DatabaseTestDone(result); }, Qt::QueuedConnection);
  });
}

void TSysSettingsForm::DatabaseTestDone(core::DbProbeResult result) {
  if (db_worker_.joinable()) db_worker_.join();
  // The cursor is restored before the result is shown, so the message does not appear under a wait
  // cursor.
  QApplication::restoreOverrideCursor();
  ui_->btnTestDBConn->setEnabled(true);
  if (result == core::DbProbeResult::kFileMissing)
    Alert(Text(TextId::MsgBoxError), Text(TextId::DBTestFileMissing));
  if (result == core::DbProbeResult::kFileNotOpened)
    Alert(Text(TextId::MsgBoxError), Text(TextId::DBTestFileNotOpened));
  if (result == core::DbProbeResult::kConnected)
    Alert(Text(TextId::MsgBoxAlerting), Text(TextId::DBTestConnected));
  else
    Alert(Text(TextId::MsgBoxError), Text(TextId::DBTestFailed));
}

// ---------------------------------------------------------------------------
// OK

void TSysSettingsForm::btnCancelClick() {
  reject();
}

void TSysSettingsForm::btnSureClick() {
  // A refused or failed save leaves the dialog open with its edits. The device list is written
  // only after the settings have been saved.
  if (!SaveSettings()) return;
  SaveDeviceList();
  accept();
}

std::filesystem::path TSysSettingsForm::TavoIniPath() const {
  return state_.AppDir / core::kTavoIniFile;
}

// The box list, once the settings are saved: the device library reads it
// only when it starts; the box comments and the live view's captions follow
// it at once.
void TSysSettingsForm::SaveDeviceList() {
  // Without an edit the file is not rewritten and the recorder is not asked to apply it.
  if (!devices_->DeviceListEdited()) return;
  QString error;
  if (!devices_->SaveDevices(TavoIniPath(), error)) {
    Alert(Text(TextId::MsgBoxError), error);
    return;
  }
  // Applied after the file has been written; a failed write returns above, so neither the recorder
  // nor the listeners of deviceListSaved are told of it.
  const core::DeviceListApply applied = recorder_.ApplyDeviceList();
  Q_EMIT deviceListSaved();
  if (applied == core::DeviceListApply::RestartNeeded)
    Alert(Text(TextId::MsgBoxAlerting), Text(TextId::LogDeviceListAfterRestart));
}

core::Settings TSysSettingsForm::FromControls() const {
  // Starts from a copy of the current settings, so values without a control in this dialog pass
  // through unchanged. The ports keep their current values here as well, until ReadPorts checks
  // and replaces them.
  core::Settings v = *state_.SystemSettings.get();
  v.CommonInfo.AutoRunEnable = ui_->checkAutoRun->isChecked();
  v.CommonInfo.AutoRunMode = ui_->cbAutoRunMode->currentIndex();
  v.CommonInfo.ForbidDevWebOnConn = ui_->checkDisableDevWeb->isChecked();
  v.CommonInfo.ShowLangSelAtStart = ui_->checkShowLangForm->isChecked();
  v.SessionIDInfo.SystemID = Trimmed(ui_->editSystemID->text());
  v.SessionIDInfo.SendToDevice = ui_->checkSendSessionID->isChecked();

  auto& r = v.RecInfo;
  r.RecControlMode = CheckedRecControlMode();
  r.PolarityEnable = ui_->checkPolarity->isChecked();
  // The key fields are not trimmed, as their validators let no blanks be typed.
  r.RecStartKey = ToUtf8(ui_->editRecStartKey->text());
  r.RecStopKey = ToUtf8(ui_->editRecStopKey->text());
  r.WPRecStopKey = ToUtf8(ui_->editWPRecStopKey->text());
  r.WPRecStartByKey = ui_->radioWPKeyStart->isChecked();
  r.WPRecStartKey = ToUtf8(ui_->editWPRecStartKey->text());
  r.NewRecPerHourt = ui_->checkNewRecPerHour->isChecked();
  r.RecCompressMode = ui_->cbRecCompressMode->currentIndex();
  r.AgcEnable = ui_->checkAgc->isChecked();
  r.FileNameRule = ui_->radioRecFileNameRuleChanNo->isChecked() ? 0 : 1;
  // The reverse of the choice in ShowRecordControl: 0 by date, 1 by channel, 2 for the remaining
  // button.
  r.FolderRule = ui_->radioRecFolderRuleByDate->isChecked()   ? 0
                 : ui_->radioRecFolderRuleByChan->isChecked() ? 1
                                                              : 2;

  v.NewSearchPathParams = {ui_->checkFindPath1->isChecked(), Trimmed(ui_->editFindPath1->text()),
                           ui_->checkFindPath2->isChecked(), Trimmed(ui_->editFindPath2->text())};
  auto& l = v.LackSpaceInfo;
  l.MinDiskSpace = ui_->editMinDiskSpace->value();
  l.AutoDelEnable = ui_->checkAutoDel->isChecked();
  l.SpaceThreshToDel = ui_->editSpaceThreshToDel->value();
  l.FileNumToDel = ui_->editAutoDelFileNum->value();
  l.AutoAlertEnable = ui_->checkAutoAlert->isChecked();
  l.SpaceThreshToAlert = ui_->editSpaceThreshToAlert->value();
  auto& h = v.AutoDelHisDataInfo;
  h.AutoDelEnable = ui_->checkAutoDelHis->isChecked();
  h.DelDaysAgo = ui_->spinEditAutoDelHisDays->value();
  h.StartTime = ToUtf8(ui_->DTTimeAutoDelHis->time().toString(QStringLiteral("HH:mm:ss")));
  h.DelEnableAtBoot = ui_->checkAutoDelHisAtBoot->isChecked();
  v.BackupInfo.BackupPath = Trimmed(ui_->editBackupDir->text());
  // An empty date here is how a click on the clear button reaches the write plan.
  v.BackupInfo.LastBackupDate = Trimmed(ui_->editLastBackupDate->text());

  v.MsgServer.RunEnable = ui_->checkMsgServer->isChecked();
  v.MsgServer.LocalIP = Trimmed(ui_->comboLocalIPMsgSrv->currentText());
  v.TcpMsgServer.RunEnable = ui_->checkMsgTcpServer->isChecked();
  v.TcpMsgServer.LocalIP = Trimmed(ui_->comboLocalIPMsgTcpSrv->currentText());
  v.WebAccessInfo.RunEnable = ui_->checkWebAccess->isChecked();

  auto& w = v.WarnParams;
  w.OfflineAlarmEnable = ui_->checkWarningOffline->isChecked();
  w.DisconnAlarmEnable = ui_->checkWarningDisconn->isChecked();
  w.ByBuzzle = ui_->checkWarnByBuzzer->isChecked();
  w.ByMail = ui_->checkWarnByMail->isChecked();
  w.MailToAddress = Trimmed(ui_->editWarnMailToAddress->text());
  w.MailFromAddress = Trimmed(ui_->editWarnMailFromAddress->text());
  w.MailSubject = Trimmed(ui_->editWarnMailSubject->text());
  w.MailContent = Trimmed(ui_->memoWarnMailContent->toPlainText());
  w.SmtpAccount = Trimmed(ui_->editSmtpAccount->text());
  w.SmtpPassword = Trimmed(ui_->editSmtpPassword->text());
  w.SmtpServer = Trimmed(ui_->editSmtpHost->text());
  w.MailInterval = ui_->spinWarnMailInterval->value();

  v.MailParams.SubjectTemplate = ToUtf8(ui_->editMailSubject->text());
  // The level is the last character of the ticked button's name: radioLogLevel3 gives 3. This
  // works for one-digit levels. If no button is ticked, the level in use stays.
  for (QAbstractButton* level : ui_->groupLogLevelSettings->findChildren<QAbstractButton*>())
    if (level->isChecked()) v.LogLevel = level->objectName().right(1).toInt();
  v.RecLog.Enable = ui_->checkRecLogEnable->isChecked();
  // Stored as 1 or 0, so any other non-zero type, which is shown as text, becomes 1 when saved.
  v.RecLog.FileType = ui_->radioRecLogTxt->isChecked() ? 1 : 0;

  auto& db = v.DBInfo;
  db.ConnMode = ui_->comboDBConnMode->currentIndex();
  db.ODBCDsn = Trimmed(ui_->comboODBCDsn->currentText());
  db.ODBCUser = Trimmed(ui_->editODBCUser->text());
  db.ODBCPass = Trimmed(ui_->editODBCPass->text());
  db.ODBCIsMySql = ui_->checkODBCIsMySql->isChecked();
  db.ODBCIsOracle = ui_->checkODBCIsOracle->isChecked();
  db.LocalAccess = ui_->radioDefaultAccess->isChecked();
  db.UserAccessPath = Trimmed(ui_->editAccessPath->text());
  db.SqlSrvName = Trimmed(ui_->editSqlSrvName->text());
  db.SqlSrvDBName = Trimmed(ui_->editSqlSrvDBName->text());
  db.SqlSrvUser = Trimmed(ui_->editSqlSrvUser->text());
  db.SqlSrvPass = Trimmed(ui_->editSqlSrvPass->text());

  v.DtmfInfo.LimitMaxLen = ui_->checkLimitMaxDtmfLen->isChecked();
  v.DtmfInfo.MaxLen = ui_->spinMaxDtmfLen->value();
  v.DtmfInfo.StopRecvWhenHookCtrl = ui_->checkStopRecvDtmf->isChecked();
  v.DtmfInfo.StopRecvSecs = ui_->spinDtmfRecvSecs->value();

  // Each line of the memo becomes one entry and blank lines are kept. An empty memo gives a single
  // empty entry, not an empty list.
  const QStringList lines = ui_->memoMailContent->toPlainText().split(QLatin1Char('\n'));
  v.MailTemplateLines.clear();
  for (const QString& line : lines)
    v.MailTemplateLines.push_back(ToUtf8(line));
  return v;
}

// A port field that is shown and in use (on a shown tab, not hidden, and
// enabled as the tick rules leave it) holds 1..65535; the first one that
// does not is shown. A field on a hidden tab keeps the value it had; another
// field that is not in use keeps its number when it holds one, else the value
// it had: the operator cannot mend what is not shown or used.
bool TSysSettingsForm::ReadPorts(core::Settings& values) {
  QTabWidget* tabs = ui_->PageControlSettings;
  // Ties a field to its tab and to the place in `values` that it fills. The pointers are valid
  // because `values` belongs to the caller and outlives the loop.
  struct Port {
    QLineEdit* edit;
    QWidget* page;
    std::int32_t* value;
  };
  const Port ports[] = {
      {ui_->editLocalPortMsgSrv, ui_->tabWPRec, &values.MsgServer.LocalPort},
      {ui_->editLocalPortMsgTcpSrv, ui_->tabWPRec, &values.TcpMsgServer.LocalPort},
      {ui_->editWebAccessPort, ui_->tabWebAccess, &values.WebAccessInfo.RunPort},
      {ui_->editSmtpPort, ui_->tabWarning, &values.WarnParams.SmtpPort},
  };
  for (const Port& port : ports) {
    if (!tabs->isTabVisible(tabs->indexOf(port.page))) continue;
    const std::string text = Trimmed(port.edit->text());
    // isVisibleTo asks whether the field would show if its page did. isVisible would be false for
    // every field on a tab that is not in front, and its port would go unchecked.
    if (!port.edit->isVisibleTo(port.page) || !port.edit->isEnabled()) {
      // At most five digits keep stoi within the range of int. For a field not in use, "8080" is
      // taken over, while "70000" is above 65535 and leaves the earlier value.
      if (core::IsDigitsOnly(text) && text.size() <= 5 && std::stoi(text) <= 65535)
        *port.value = std::stoi(text);
      continue;
    }
    const auto parsed = core::ParsePort(text);
    if (!parsed) {
      // The tab is brought to the front first, so the field that gets the focus is visible when
      // the message appears.
      tabs->setCurrentWidget(port.page);
      port.edit->setFocus();
      Alert(Text(TextId::MsgBoxError), Text(TextId::LogPortOutOfRange));
      // Ports accepted before this one are already in `values`; the caller gives up the whole edit
      // on false, so they are not saved.
      return false;
    }
    *port.value = *parsed;
  }
  return true;
}

// The checks that can refuse come first and change nothing stored: folders, start key, port
// ranges, then the web port. Returning false means the dialog should stay open.
bool TSysSettingsForm::SaveSettings() {
  // Folders that were not edited are not checked, so an existing clash does not keep the user from
  // saving other settings.
  if (record_dirs_->Edited() && CheckOneDirPerDrive() == -1) return false;
  if (ui_->rbRecKeyControl->isChecked() && ui_->editRecStartKey->text().isEmpty()) {
    Alert(Text(TextId::MsgBoxAlerting), Text(TextId::LogSelectStartKey), MessageKind::kWarning);
    return false;
  }
  core::SettingsEdit edit;
  edit.values = FromControls();
  if (!ReadPorts(edit.values)) return false;
  const QTabWidget* tabs = ui_->PageControlSettings;
  edit.web_tab_present = tabs->isTabVisible(tabs->indexOf(ui_->tabWebAccess));
  edit.mail_body_edited = mail_body_edited_;
  // The lists are handed over only when edited, so an untouched list is not filled in from the
  // dialog.
  if (record_dirs_->Edited()) edit.RecordDirs = record_dirs_->Entries();
  if (find_dirs_->Edited()) edit.FindDirs = find_dirs_->Entries();
  if (numbers_edited_) edit.ForbiddenNumbers = Entries(ui_->listNoRecCallee);

  // Taken before the save, because both the plan and ApplyAutoRun compare the earlier values with
  // the new ones.
  const auto before = state_.SystemSettings.get();
  const core::SettingsWritePlan plan = core::PlanSettingsWrite(*before, edit);
  // A port the web server cannot take is refused before anything is written.
  if (plan.web_port_to_bind) {
    // An error code that is set counts as true, so the branch is entered when binding failed, and
    // the message carries the port and the system's reason.
    if (const std::error_code ec = core::TryBindTcpPort(*plan.web_port_to_bind)) {
      Alert(Text(TextId::MsgBoxError),
            ToQString(core::FormatText((*state_.Texts.get())[TextId::LogWebPortBusy],
                                       {std::int64_t{*plan.web_port_to_bind}, ec.message()})));
      return false;
    }
  }
  core::Recorder::SettingsSaveResult saved;
  {
    // Lives to the end of this block, so the busy cursor is gone before any of the messages below
    // opens.
    const BusyCursor busy;
    saved = recorder_.SaveSettings(plan);
    // The system's automatic start is changed only after the settings are stored, so a failed save
    // does not leave the two in disagreement.
    if (!saved.error)
      core::ApplyAutoRun(before->CommonInfo.AutoRunEnable, before->CommonInfo.AutoRunMode,
                         plan.settings.CommonInfo.AutoRunEnable,
                         plan.settings.CommonInfo.AutoRunMode, program_);
  }
  // Nothing is reported as saved here: the dialog stays open, and the user can try again with the
  // same edits.
  if (saved.error) {
    Alert(Text(TextId::MsgBoxError),
          ToQString(core::FormatText((*state_.Texts.get())[TextId::LogSettingsNotSaved],
                                     {saved.error.message()})));
    return false;
  }
  // The rest is saved; the date stays until the flags can be cleared.
  if (saved.backup_flags_kept)
    Alert(Text(TextId::MsgBoxError), Text(TextId::LogClearBackupFlagFail));
  return true;
}

}  // namespace kelvane::desktop
