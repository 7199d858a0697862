/*
 * Edits the recording properties of one channel. Edit picks the channel and runs the dialog; the
 * show event loads the channel's row into shown_ and the controls. OK builds a new record from a
 * fresh copy of the row and the controls, writes it to linepro.ini, and passes it to the recorder
 * only when that worked. The drop-down histories live longer than one run: the constructor reads
 * them from system.ini, and the destructor writes them back if an OK succeeded in between.
 */
#include "line_prop_form.h"

#include <QApplication>
#include <QComboBox>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "busy_cursor.h"
#include "common_dialogs.h"
#include "core/config/home_folder.h"
#include "core/config/text_format.h"
#include "core/db/line_properties.h"
#include "core/db/small_databases.h"
#include "core/recorder/recorder.h"
#include "core/state/core_state.h"
#include "platform/ini_file.h"
#include "qt_text.h"
#include "time_section_controls.h"
#include "ui_line_prop_form.h"

namespace kelvane::desktop {
namespace {

using core::TextId;

// Start-mode list: the stored mode is the index - 1.
constexpr int kModeDefault = 0;
constexpr int kModeVoltage = 1;
constexpr int kModeKeys = 2;
constexpr int kModeWirelessDeskPhone = 5;
// Indexes run from 0 to 5, so the stored modes run from -1 to 4.
constexpr int kModeCount = 6;

// system.ini is created private: it holds protected passwords.
constexpr unsigned kSystemIniMode = 0600;
// A damaged count must not make the start crawl through empty keys.
constexpr int kHistoryReadLimit = 1000;

std::string TrimmedUtf8(const QString& text) {
  return ToUtf8(text.trimmed());
}

// Shown in the read-only boxes, as hints are.
void SetInfoColour(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
  widget->setPalette(palette);
}

bool HasLineBreak(const QString& text) {
  return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) ||
         text.contains(QChar(0));
}

}  // namespace

LinePropForm::LinePropForm(core::Recorder& recorder, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::LinePropForm>()),
      recorder_(recorder),
      state_(recorder.State()) {
  ui_->setupUi(this);
  msg_ = new MsgForm(state_.Texts, this);
  sections_ = std::make_unique<TimeSectionControls>(this);
  ui_->btnHelp->hide();
  SetInfoColour(ui_->editChanNo);
  // An editable combo completes typed text from its items by default, which could turn a new name
  // into an old entry.
  for (QComboBox* combo : {ui_->comboAgentID, ui_->comboAgentName, ui_->comboComment})
    combo->setCompleter(nullptr);
  ui_->editRecStartKey->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9*#X]*")), ui_->editRecStartKey));
  ui_->editRecStopKey->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9*#]*")), ui_->editRecStopKey));

  connect(ui_->btnSure, &QPushButton::clicked, this, &LinePropForm::btnSureClick);
  connect(ui_->btnCancel, &QPushButton::clicked, this, &LinePropForm::btnCancelClick);
  connect(ui_->comboRecStartMode, &QComboBox::currentIndexChanged, this,
          &LinePropForm::comboRecStartModeChange);
  // The agent lists are filled in step: the same index is the same agent.
  auto follow = [](QComboBox* other) {
    return [other](int index) {
      if (index >= 0 && index < other->count()) other->setCurrentIndex(index);
    };
  };
  // activated comes from the user's choice and not from setCurrentIndex, so the two connections do
  // not set each other off. The bounds check in follow matters because the histories are read
  // separately and can differ in length.
  connect(ui_->comboAgentID, &QComboBox::activated, this, follow(ui_->comboAgentName));
  connect(ui_->comboAgentName, &QComboBox::activated, this, follow(ui_->comboAgentID));

  LoadHistories();
}

LinePropForm::~LinePropForm() {
  if (histories_changed_) SaveHistories();
}

// FormShow, reached from exec through showEvent, resets confirmed_, so the result belongs to this
// run and not to an earlier one.
bool LinePropForm::Edit(int channel) {
  if (!state_.ChannelTable.in_range(channel)) return false;
  SetChannelIndex(channel);
  exec();
  return confirmed_;
}

void LinePropForm::showEvent(QShowEvent* event) {
  // A spontaneous event comes from the window system, for instance when a minimized window is
  // restored; loading again then would discard what the user typed.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void LinePropForm::FormShow() {
  confirmed_ = false;
  // Defaults of 3 seconds and 3 hours, set first because LoadFromChannelTable changes a time only
  // when its stored text can be parsed.
  ui_->DTTimeMinLen->setTime(QTime(0, 0, 3));
  ui_->DTTimeMaxLen->setTime(QTime(3, 0, 0));
  ui_->editChanNo->setText(QLatin1Char(' ') + QString::number(channel_index_ + 1));
  LoadFromChannelTable();
  LoadAgentLists();
  ui_->editLineName->setFocus();
}

void LinePropForm::LoadFromChannelTable() {
  const std::optional<core::AChanInfo> row = state_.CopyChannel(channel_index_);
  shown_ = row ? row->LinePro : core::ALineProInfo{};
  ui_->editLineName->setText(ToQString(shown_.LineName));
  ui_->comboAgentID->setEditText(ToQString(shown_.AgentID));
  ui_->comboAgentName->setEditText(ToQString(shown_.AgentName));
  ui_->comboComment->setEditText(ToQString(shown_.Comment));
  ui_->editAuthCode->setText(ToQString(shown_.AuthCode));
  ui_->checkDisableRecord->setChecked(!shown_.RecordEnable);
  ui_->checkDisableAGC->setChecked(!shown_.AGCEnable);
  ui_->checkDisableDtmf->setChecked(!shown_.DtmfEnable);
  // A mode outside the list (a hand-edited file) works as the global mode,
  // so it shows as such.
  const int mode = shown_.RecordStartMode + 1;
  // Stored 1 gives index 2, the keys mode; stored 7 gives 8, which is past the list and shows as
  // 0. OK then saves that row with mode -1.
  ui_->comboRecStartMode->setCurrentIndex(mode > 0 && mode < kModeCount ? mode : kModeDefault);
  ui_->checkPolarity->setChecked(mode == kModeVoltage && shown_.PolarityEnable);
  // Called directly as well, because currentIndexChanged is not emitted when the index stays the
  // same, and the edits would keep the keys of the channel shown before.
  comboRecStartModeChange();
  if (const auto min = ParseTimeText(shown_.MinRecfileLen)) ui_->DTTimeMinLen->setTime(*min);
  if (const auto max = ParseTimeText(shown_.MaxRecfileLen)) ui_->DTTimeMaxLen->setTime(*max);
  sections_->Show(shown_.AllDayEnable, shown_.TimeSec);
}

void LinePropForm::LoadAgentLists() {
  const auto file = state_.AppDir / core::kSystemFolder / "Agents.dat";
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return;
  // A database that cannot be read leaves the lists as they are.
  const auto agents = core::ReadAgentList(file);
  if (!agents) return;
  // Clearing and filling the combos changes their edit texts, so the channel's texts are kept and
  // put back. The histories in these two lists give way to the agents.
  const QString id_text = ui_->comboAgentID->currentText();
  const QString name_text = ui_->comboAgentName->currentText();
  ui_->comboAgentID->clear();
  ui_->comboAgentName->clear();
  for (const core::AgentListEntry& agent : *agents) {
    ui_->comboAgentID->addItem(ToQString(agent.AgentID));
    ui_->comboAgentName->addItem(ToQString(agent.AgentName));
  }
  ui_->comboAgentID->setEditText(id_text);
  ui_->comboAgentName->setEditText(name_text);
}

// Shows the controls of the chosen mode and refills the keys from shown_ at each change. The stop
// key edit serves two modes with separate stored keys, so without the refill the RecStopKey text
// could be saved as WPRecStopKey. Keys typed before a change of mode are dropped.
void LinePropForm::comboRecStartModeChange() {
  const int mode = ui_->comboRecStartMode->currentIndex();
  const bool keys = mode == kModeKeys;
  const bool stop_key = keys || mode == kModeWirelessDeskPhone;
  ui_->labelRecStartKey->setVisible(keys);
  ui_->editRecStartKey->setVisible(keys);
  ui_->labelRecStopKey->setVisible(stop_key);
  ui_->editRecStopKey->setVisible(stop_key);
  ui_->checkPolarity->setVisible(mode == kModeVoltage);
  if (keys) {
    ui_->editRecStartKey->setText(ToQString(shown_.RecStartKey).trimmed());
    ui_->editRecStopKey->setText(ToQString(shown_.RecStopKey).trimmed());
  } else if (mode == kModeWirelessDeskPhone) {
    ui_->editRecStopKey->setText(ToQString(shown_.WPRecStopKey).trimmed());
  }
}

// Takes a full record and overwrites fields in it, so those not assigned here pass through from
// the caller's row unchanged.
core::ALineProInfo LinePropForm::FromControls(core::ALineProInfo line) const {
  line.LineName = TrimmedUtf8(ui_->editLineName->text());
  line.AgentID = TrimmedUtf8(ui_->comboAgentID->currentText());
  line.AgentName = TrimmedUtf8(ui_->comboAgentName->currentText());
  line.Comment = TrimmedUtf8(ui_->comboComment->currentText());
  line.AuthCode = TrimmedUtf8(ui_->editAuthCode->text());
  // No selection is index -1; it is raised to 0 and so stored as -1, the global mode.
  const int mode = std::max(ui_->comboRecStartMode->currentIndex(), kModeDefault);
  line.RecordStartMode = mode - 1;
  // The keys of the other modes stay as they were, in the file and the row.
  if (mode == kModeVoltage) line.PolarityEnable = ui_->checkPolarity->isChecked();
  if (mode == kModeKeys) {
    line.RecStartKey = TrimmedUtf8(ui_->editRecStartKey->text());
    line.RecStopKey = TrimmedUtf8(ui_->editRecStopKey->text());
  }
  if (mode == kModeWirelessDeskPhone) line.WPRecStopKey = TrimmedUtf8(ui_->editRecStopKey->text());
  line.CallerIDNotifyEnable = false;
  line.RecordEnable = !ui_->checkDisableRecord->isChecked();
  line.AGCEnable = !ui_->checkDisableAGC->isChecked();
  line.DtmfEnable = !ui_->checkDisableDtmf->isChecked();
  line.MinRecfileLen = TimeText(ui_->DTTimeMinLen->time());
  line.MaxRecfileLen = TimeText(ui_->DTTimeMaxLen->time());
  line.AllDayEnable = sections_->AllDay();
  line.TimeSec = sections_->Sections();
  return line;
}

void LinePropForm::btnSureClick() {
  const auto texts = state_.Texts.get();
  if (ui_->DTTimeMaxLen->time() <= ui_->DTTimeMinLen->time()) {
    ShowError(ToQString((*texts)[TextId::LogLengthInvalid]));
    ui_->DTTimeMinLen->setFocus();
    return;
  }
  // Read again instead of using shown_, so that fields the dialog does not edit keep a change made
  // while it was open.
  const std::optional<core::AChanInfo> row = state_.CopyChannel(channel_index_);
  if (!row) {
    reject();
    return;
  }
  std::error_code ec;
  core::ALineProInfo line;
  {
    // The block ends before an error is shown, so the busy cursor is gone when the box opens.
    const BusyCursor busy;
    // The whole record first; the row and the message server change only
    // once the file holds it.
    line = FromControls(row->LinePro);
    platform::IniFile linepro(state_.AppDir / core::kSystemFolder / "linepro.ini");
    ec = core::WriteLineProperties(linepro, channel_index_, line);
    if (!ec) {
      recorder_.UpdateLineProperties(channel_index_, line);
      AddHistory(ui_->comboComment);
    }
  }
  if (ec) {
    // The ini file refuses line breaks: a value holding one is the only
    // argument it can refuse here.
    ShowError(
        ec == std::errc::invalid_argument
            ? ToQString((*texts)[TextId::LogLineBreakInvalid])
            : ToQString(core::FormatText(
                  (*texts)[TextId::LogSaveFileFailed],
                  {(state_.AppDir / core::kSystemFolder / "linepro.ini").string(), ec.message()})));
    return;
  }
  histories_changed_ = true;
  confirmed_ = true;
  accept();
}

void LinePropForm::btnCancelClick() {
  confirmed_ = false;
  reject();
}

// Moves the text to the front of the list without leaving a duplicate. The text is copied before
// items are removed, because removing the current item changes what the combo's edit shows.
void LinePropForm::AddHistory(QComboBox* combo) {
  const QString text = combo->currentText().trimmed();
  if (text.isEmpty()) return;
  const int found = combo->findText(text);
  if (found == 0) return;
  if (found > 0) {
    combo->removeItem(found);
  } else {
    // Makes room for the new entry: with a limit of 10, a full list is cut to 9 and is back at 10
    // after the insert.
    while (combo->count() > kHistoryMax - 1)
      combo->removeItem(combo->count() - 1);
  }
  combo->insertItem(0, text);
  combo->setCurrentIndex(0);
}

namespace {

struct HistorySection {
  const char* section;
  QComboBox* combo;
};

}  // namespace

void LinePropForm::LoadHistories() {
  const platform::IniFile ini(state_.SystemIniPath(), kSystemIniMode);
  const HistorySection sections[] = {{"LineProAgentIDHistory", ui_->comboAgentID},
                                     {"LineProAgentNameHistory", ui_->comboAgentName},
                                     {"LineProCommentHistory", ui_->comboComment}};
  for (const HistorySection& h : sections) {
    // Keys are numbered from 1. A count of 5000 reads 1000 keys, and a zero or negative count
    // reads none.
    const int total =
        std::min(ini.read_int_strict(h.section, "TotalHistoryNum", 0), kHistoryReadLimit);
    for (int n = 1; n <= total; ++n) {
      const std::string entry = ini.read_string(h.section, "History" + std::to_string(n));
      if (!entry.empty()) h.combo->addItem(ToQString(entry));
    }
  }
}

void LinePropForm::SaveHistories() {
  platform::IniFile ini(state_.SystemIniPath(), kSystemIniMode);
  // The sections must stay paired with the same combos as in LoadHistories, or the lists come back
  // mixed up.
  const HistorySection sections[] = {{"LineProAgentIDHistory", ui_->comboAgentID},
                                     {"LineProAgentNameHistory", ui_->comboAgentName},
                                     {"LineProCommentHistory", ui_->comboComment}};
  for (const HistorySection& h : sections) {
    // An agent from Agents.dat may hold what an ini value cannot.
    std::vector<QString> items;
    for (int i = 0; i < h.combo->count(); ++i) {
      if (!HasLineBreak(h.combo->itemText(i))) items.push_back(h.combo->itemText(i));
    }
    std::vector<platform::IniFile::Entry> entries;
    // Count and numbers follow the filtered items: four items with one left out give
    // TotalHistoryNum 3 and History1 to History3, without a gap.
    entries.push_back({h.section, "TotalHistoryNum", std::to_string(items.size())});
    for (std::size_t i = 0; i < items.size(); ++i)
      entries.push_back({h.section, "History" + std::to_string(i + 1), ToUtf8(items[i])});
    // Erasing first removes entries beyond the new count; after a shrink from five to three,
    // History4 and History5 would otherwise remain.
    std::error_code ec = ini.erase_section(h.section);
    if (!ec) ec = ini.write_many(entries);
    if (ec) {
      state_.logs.LogMessage(core::FormatText((*state_.Texts.get())[TextId::LogSaveFileFailed],
                                              {ini.path().string(), ec.message()}),
                             4);
      return;
    }
  }
}

void LinePropForm::ShowError(const QString& text) {
  msg_->setWindowTitle(ToQString((*state_.Texts.get())[TextId::MsgBoxError]));
  msg_->SetMessage(text);
  // open returns at once, so the caller goes on, for example to set the focus, while the box is
  // still up.
  msg_->open();
}

bool EditLineProperties(LinePropForm& form, int channel) {
  return form.Edit(channel);
}

}  // namespace kelvane::desktop
