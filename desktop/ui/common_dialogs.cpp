#include "common_dialogs.h"

#include <QApplication>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "qt_text.h"
#include "ui_conf_form.h"
#include "ui_msg_form.h"
#include "ui_multi_conf_form.h"
#include "ui_progress_status_form.h"

namespace kelvane::desktop {
namespace {

using core::TextId;

constexpr int kLabelLeft = 60;
constexpr int kButtonGap = 16;

void SetIcon(QLabel* image, QStyle::StandardPixmap which) {
  image->setPixmap(QApplication::style()->standardIcon(which).pixmap(32, 32));
}

// Sets the label's text and lets it size itself; gives its width.
int PlaceLabel(QLabel* label, const QString& text) {
  label->setText(text);
  label->adjustSize();
  label->move(kLabelLeft, label->y());
  return label->width();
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

void MsgForm::ShowModal(const QString& caption, const QString& text) {
  setWindowTitle(caption);
  message_ = text;
  exec();
}

void MsgForm::showEvent(QShowEvent* event) {
  const int label_width = PlaceLabel(ui_->RzLabelMsg, message_ + QLatin1Char(' ')) + 18;
  ui_->RzLabelMsg->resize(label_width, ui_->RzLabelMsg->height());
  const int width = std::max(label_width + 70, 100);
  setFixedWidth(width);
  ui_->btnSure->move((width - ui_->btnSure->width()) / 2, ui_->btnSure->y());
  ui_->btnSure->setText(Text(texts_, TextId::MsgBoxOK));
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
  answer_ = 0;
  const int label_width = PlaceLabel(ui_->RzLabelMsg, question_ + QStringLiteral("     "));
  const int width = std::max(label_width + 70, 180);
  setFixedWidth(width);
  QPushButton* sure = ui_->btnSure;
  QPushButton* cancel = ui_->btnCancel;
  sure->move((width - 2 * sure->width() - kButtonGap) / 2, sure->y());
  cancel->move(sure->x() + sure->width() + kButtonGap, cancel->y());
  sure->setText(Text(texts_, TextId::MsgBoxYes));
  cancel->setText(Text(texts_, TextId::MsgBoxNo));
  QDialog::showEvent(event);
}

MultiConfForm::MultiConfForm(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::MultiConfForm>()) {
  ui_->setupUi(this);
  SetIcon(ui_->Image1, QStyle::SP_MessageBoxQuestion);
  connect(ui_->btnYes, &QPushButton::clicked, this, [this] { done(kYes); });
  connect(ui_->btnNO, &QPushButton::clicked, this, [this] { done(kNo); });
  connect(ui_->btnYesAll, &QPushButton::clicked, this, [this] { done(kYesToAll); });
  connect(ui_->btnNoAll, &QPushButton::clicked, this, [this] { done(kNoToAll); });
}

MultiConfForm::~MultiConfForm() = default;

void MultiConfForm::showEvent(QShowEvent* event) {
  const int label_width = PlaceLabel(ui_->RzLabelMsg, question_ + QStringLiteral("     "));
  const int width = std::max(label_width + 70, 380);
  setFixedWidth(width);
  QPushButton* previous = ui_->btnYes;
  previous->move((width - 4 * previous->width() - kButtonGap) / 4, previous->y());
  for (QPushButton* next : {ui_->btnNO, ui_->btnYesAll, ui_->btnNoAll}) {
    next->move(previous->x() + previous->width() + kButtonGap, next->y());
    previous = next;
  }
  QDialog::showEvent(event);
}

ProgressStatusForm::ProgressStatusForm(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ProgressStatusForm>()), timer_(new QTimer(this)) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  timer_->setObjectName(QStringLiteral("Timer1"));
  timer_->setInterval(kTimerMs);
  connect(timer_, &QTimer::timeout, this, [this] {
    if (close_requested_) close();
  });
  connect(ui_->btnCancel, &QPushButton::clicked, this, &ProgressStatusForm::cancelRequested);
}

ProgressStatusForm::~ProgressStatusForm() = default;

void ProgressStatusForm::SetStatusText(const QString& text) {
  ui_->labelStatus->setText(text);
  repaint();
}

void ProgressStatusForm::SetPercent(int percent) {
  ui_->RzProgressStatus1->setValue(std::clamp(percent, 0, 100));
  repaint();
}

void ProgressStatusForm::showEvent(QShowEvent* event) {
  ui_->RzProgressStatus1->setValue(0);
  ui_->labelStatus->clear();
  ui_->btnCancel->setVisible(cancellable_);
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
