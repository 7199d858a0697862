/*
 * Edits one board's working time and comment. Each fresh showing copies the board chosen by index
 * into the controls; OK passes the changes to the recorder and closes the dialog only when saving
 * reports success. Edit() ties this together: it sets the index, runs the dialog and returns the
 * flag that a showing clears and a completed save sets.
 */
#include "dev_pro_form.h"

#include <QPushButton>
#include <QShowEvent>
#include <optional>
#include <string>
#include <system_error>

#include "common_dialogs.h"
#include "core/config/home_folder.h"
#include "core/config/text_format.h"
#include "core/recorder/recorder.h"
#include "core/state/core_state.h"
#include "qt_text.h"
#include "time_section_controls.h"
#include "ui_dev_pro_form.h"

namespace kelvane::desktop {
namespace {

constexpr int kCommentMaxLength = 16;

}  // namespace

DevProForm::DevProForm(core::Recorder& recorder, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::DevProForm>()),
      recorder_(recorder),
      state_(recorder.State()) {
  ui_->setupUi(this);
  msg_ = new MsgForm(state_.Texts, this);
  sections_ = std::make_unique<TimeSectionControls>(this);
  // These fields only inform, so they take the tooltip background to stand apart from the editable
  // ones.
  for (QWidget* info : {ui_->editDevNo, ui_->editIPAddr, ui_->editSerial}) {
    QPalette palette = info->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    info->setPalette(palette);
  }
  // As the device list keeps it.
  ui_->editComment->setMaxLength(kCommentMaxLength);
  connect(ui_->btnSure, &QPushButton::clicked, this, &DevProForm::btnSureClick);
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

DevProForm::~DevProForm() = default;

bool DevProForm::Edit(int board) {
  SetBoardIndex(board);
  exec();
  return stored_;
}

void DevProForm::showEvent(QShowEvent* event) {
  // Spontaneous show events come from the window system, for example on restoring a minimized
  // window; refilling then would throw away what the user has typed.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void DevProForm::FormShow() {
  // Cleared before the board is looked up, so a cancelled showing or an unknown index reports
  // false.
  stored_ = false;
  // Another index keeps what the dialog showed before.
  const std::optional<core::ABoardInfo> board = state_.CopyBoard(board_index_);
  if (!board) return;
  // The index counts from 0 and the shown number from 1: index 2 appears as 3.
  ui_->editDevNo->setText(QString::number(board_index_ + 1));
  ui_->editIPAddr->setText(ToQString(board->Name));
  ui_->editSerial->setText(ToQString(board->Serial));
  ui_->editComment->setText(ToQString(board->Comment));
  sections_->Show(board->BoardPro.AllDayEnable, board->BoardPro.TimeSec);
}

void DevProForm::btnSureClick() {
  if (SaveBoardPro()) accept();
}

bool DevProForm::SaveBoardPro() {
  // With no such board there is nothing to save. True lets OK close the dialog, while `stored_`
  // stays false.
  if (!state_.BoardTable.in_range(board_index_)) return true;
  core::ABoardPro pro;
  pro.AllDayEnable = sections_->AllDay();
  pro.TimeSec = sections_->Sections();
  // Written first and on its own: if the comment fails afterwards, the working time is not rolled
  // back.
  if (const std::error_code ec = recorder_.SetBoardWorkingTime(board_index_, pro)) {
    SaveFailed(state_.AppDir / core::kSystemFolder / "devpro.ini", ec);
    return false;
  }
  const std::optional<core::ABoardInfo> board = state_.CopyBoard(board_index_);
  const std::string comment = ToUtf8(ui_->editComment->text().trimmed());
  // Compared after trimming, so " Lobby " against a stored "Lobby" causes no write.
  if (board && board->Comment != comment) {
    if (const std::error_code ec = recorder_.SetBoardComment(board_index_, comment)) {
      SaveFailed(state_.AppDir / core::kTavoIniFile, ec);
      return false;
    }
  }
  stored_ = true;
  return true;
}

void DevProForm::SaveFailed(const std::filesystem::path& file, std::error_code ec) {
  const auto texts = state_.Texts.get();
  msg_->setWindowTitle(ToQString((*texts)[core::TextId::MsgBoxError]));
  msg_->SetMessage(ToQString(
      core::FormatText((*texts)[core::TextId::LogSaveFileFailed], {file.string(), ec.message()})));
  // open() returns at once, unlike exec(). The properties dialog stays up behind the message with
  // its entries kept, so the user can try again.
  msg_->open();
}

bool EditDeviceProperties(DevProForm& form, int board) {
  return form.Edit(board);
}

}  // namespace kelvane::desktop
