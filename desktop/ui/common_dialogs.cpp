/*
 * Fills four reusable dialogs at the moment they appear: setters and ShowModal only store the
 * text, and showEvent puts it in the labels, so the text must be set before the dialog is shown.
 * The message and question dialogs share helpers that complete the title, choose between one line
 * and wrapping, and resize the window. Their answers come back through a stored field or the
 * dialog's result code. The progress window works differently: showing resets it, the caller then
 * updates it, and a timer polls a flag to close it.
 */
#include "common_dialogs.h"

#include <QApplication>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "program_name.h"
#include "qt_text.h"
#include "ui_conf_form.h"
#include "ui_msg_form.h"
#include "ui_multi_conf_form.h"
#include "ui_progress_status_form.h"

namespace kelvane::desktop {
namespace {

using core::TextId;

// A message longer than this many average characters wraps.
constexpr int kWrapCharacters = 70;

void SetIcon(QLabel* image, QStyle::StandardPixmap which) {
  image->setPixmap(QApplication::style()->standardIcon(which).pixmap(32, 32));
}

// The message in its label: on one line, or wrapped when it is long; the
// dialog then takes the size its layout asks for.
void ShowText(QDialog& dialog, QLabel* label, const QString& text) {
  label->setText(text);
  const QFontMetrics metrics = label->fontMetrics();
  const int wrap_width = kWrapCharacters * metrics.averageCharWidth();
  // The text is measured unwrapped, so the width is that of its longest line. With an average
  // character of 7 pixels the limit is 490: a line of 600 pixels wraps, one of exactly 490 does
  // not.
  const bool wrap = metrics.boundingRect(QRect(), 0, text).width() > wrap_width;
  label->setWordWrap(wrap);
  // The dialogs are reused, so a short text must reset the width to 0 or it would keep the wide
  // box of an earlier long one.
  label->setMinimumWidth(wrap ? wrap_width : 0);
  dialog.adjustSize();
}

// A message box's title names the program after the box's own caption.
void TitleWithProgram(QWidget& dialog) {
  const QString suffix = QStringLiteral(" - ") + QLatin1String(kProgramName);
  // The same dialog can be shown again with its title unchanged; the check keeps the suffix from
  // being added twice.
  if (!dialog.windowTitle().endsWith(suffix)) dialog.setWindowTitle(dialog.windowTitle() + suffix);
}

QString Text(const TextsSnapshot& texts, TextId id) {
  return ToQString((*texts.get())[id]);
}

}  // namespace

MsgForm::MsgForm(const TextsSnapshot& texts, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::MsgForm>()), texts_(texts) {
  ui_->setupUi(this);
  SetIcon(ui_->Image1, QStyle::SP_MessageBoxInformation);
  connect(ui_->btnSure, &QPushButton::clicked, this, &QDialog::accept);
}

MsgForm::~MsgForm() = default;

void MsgForm::ShowModal(const QString& caption, const QString& text, MessageKind kind) {
  setWindowTitle(caption);
  message_ = text;
  // Must be settled before exec(), whose showEvent picks the icon from it. A kByCaption message
  // whose caption is not the error text stays kByCaption and gets the information icon through the
  // default case.
  kind_ = kind == MessageKind::kByCaption && caption == Text(texts_, TextId::MsgBoxError)
              ? MessageKind::kError
              : kind;
  exec();
}

void MsgForm::showEvent(QShowEvent* event) {
  switch (kind_) {
    case MessageKind::kWarning:
      SetIcon(ui_->Image1, QStyle::SP_MessageBoxWarning);
      break;
    case MessageKind::kError:
      SetIcon(ui_->Image1, QStyle::SP_MessageBoxCritical);
      break;
    default:
      SetIcon(ui_->Image1, QStyle::SP_MessageBoxInformation);
      break;
  }
  // Read from the snapshot at each showing, so the button carries the text that is current then.
  ui_->btnSure->setText(Text(texts_, TextId::MsgBoxOK));
  TitleWithProgram(*this);
  ShowText(*this, ui_->RzLabelMsg, message_);
  QDialog::showEvent(event);
}

ConfForm::ConfForm(const TextsSnapshot& texts, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ConfForm>()), texts_(texts) {
  ui_->setupUi(this);
  SetIcon(ui_->Image1, QStyle::SP_MessageBoxQuestion);
  connect(ui_->btnSure, &QPushButton::clicked, this, [this] {
    answer_ = 1;
    accept();
  });
  connect(ui_->btnCancel, &QPushButton::clicked, this, [this] {
    answer_ = 0;
    reject();
  });
}

ConfForm::~ConfForm() = default;

void ConfForm::showEvent(QShowEvent* event) {
  // Starts from no, so closing the window without a button cannot return the yes of an earlier
  // showing.
  answer_ = 0;
  ui_->btnSure->setText(Text(texts_, TextId::MsgBoxYes));
  ui_->btnCancel->setText(Text(texts_, TextId::MsgBoxNo));
  TitleWithProgram(*this);
  ShowText(*this, ui_->RzLabelMsg, question_);
  QDialog::showEvent(event);
}

MultiConfForm::MultiConfForm(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::MultiConfForm>()) {
  ui_->setupUi(this);
  SetIcon(ui_->Image1, QStyle::SP_MessageBoxQuestion);
  // done() makes the constant the result of exec(). Closing by the caption button gives
  // QDialog::Rejected, which is 0 and equals none of the four answers.
  connect(ui_->btnYes, &QPushButton::clicked, this, [this] { done(kYes); });
  connect(ui_->btnNO, &QPushButton::clicked, this, [this] { done(kNo); });
  connect(ui_->btnYesAll, &QPushButton::clicked, this, [this] { done(kYesToAll); });
  connect(ui_->btnNoAll, &QPushButton::clicked, this, [this] { done(kNoToAll); });
}

MultiConfForm::~MultiConfForm() = default;

void MultiConfForm::showEvent(QShowEvent* event) {
  TitleWithProgram(*this);
  ShowText(*this, ui_->RzLabelMsg, question_);
  QDialog::showEvent(event);
}

ProgressStatusForm::ProgressStatusForm(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ProgressStatusForm>()), timer_(new QTimer(this)) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  timer_->setObjectName(QStringLiteral("Timer1"));
  timer_->setInterval(kTimerMs);
  connect(timer_, &QTimer::timeout, this, [this] {
    // RequestClose() only sets the flag; this tick does the closing, and the hideEvent that
    // follows stops the timer.
    if (close_requested_) close();
  });
  connect(ui_->btnCancel, &QPushButton::clicked, this, &ProgressStatusForm::cancelRequested);
}

ProgressStatusForm::~ProgressStatusForm() = default;

void ProgressStatusForm::SetStatusText(const QString& text) {
  ui_->labelStatus->setText(text);
  // Paints at once, because a caller busy with its work may not return to the event loop for a
  // while.
  repaint();
}

void ProgressStatusForm::SetPercent(int percent) {
  // A value outside the bar's range is pulled to the nearest end: 130 shows as 100 and -5 as 0.
  ui_->RzProgressStatus1->setValue(std::clamp(percent, 0, 100));
  repaint();
}

void ProgressStatusForm::showEvent(QShowEvent* event) {
  ui_->RzProgressStatus1->setValue(0);
  ui_->labelStatus->clear();
  ui_->btnCancel->setVisible(cancellable_);
  // Drops a request left from before, which would close the new showing at its first tick. A
  // request to close therefore counts only after the window is shown.
  close_requested_ = false;
  timer_->start();
  showing_ = true;
  QDialog::showEvent(event);
}

void ProgressStatusForm::hideEvent(QHideEvent* event) {
  timer_->stop();
  showing_ = false;
  QDialog::hideEvent(event);
}

}  // namespace kelvane::desktop
