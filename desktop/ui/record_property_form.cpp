/*
 * Fills a properties dialog from its own copy of a call record. SetRecord only stores the record
 * and the texts; the widgets change when the dialog is shown, through showEvent and FillFields,
 * which leaves the path and size to FillRecording. A record set while the dialog is open therefore
 * appears at the next show or the next FillFields call.
 */
#include "record_property_form.h"

#include <QFile>
#include <filesystem>
#include <system_error>

#include "core/model/state_codes.h"
#include "qt_text.h"
#include "search_icons.h"
#include "ui_record_property_form.h"

namespace kelvane::desktop {
namespace {

namespace call_type = core::call_type;

constexpr int kIconSize = 16;

// The search list's pictures of the directions.
int IconOf(int call_type) {
  // The parameter has the same name as the namespace alias; before :: only namespaces and types
  // are looked up, so the cases still find the constants.
  switch (call_type) {
    case call_type::kIncoming:
      return 3;
    case call_type::kOutgoing:
      return 2;
    case call_type::kMissed:
      return 4;
    case call_type::kOutgoingUnanswered:
      return 18;
    default:
      // No picture: FillFields clears the glyph on a negative index and never looks it up in the
      // list.
      return -1;
  }
}

QString OrUnknown(const std::string& value, const QString& unknown) {
  return value.empty() ? unknown : ToQString(value);
}

}  // namespace

TRecLogPropertyForm::TRecLogPropertyForm(WavePathResolver resolve, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::RecLogPropertyForm>()),
      resolve_(std::move(resolve)) {
  ui_->setupUi(this);
  // Marks that no record is set yet, so a show before SetRecord leaves the fields alone.
  record_.ID = -1;
  // A translated page caption (the page's window title) shows on its tab.
  connect(ui_->tabGeneral, &QWidget::windowTitleChanged, this, [this](const QString& title) {
    ui_->pageControl->setTabText(ui_->pageControl->indexOf(ui_->tabGeneral), title);
  });
  connect(ui_->btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here, where the Ui class is complete, because the unique_ptr needs the full type to
// delete it.
TRecLogPropertyForm::~TRecLogPropertyForm() = default;

void TRecLogPropertyForm::SetRecord(const core::ACallLogInfo& record, const CallTypeTexts& texts) {
  record_ = record;
  texts_ = texts;
}

void TRecLogPropertyForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FillFields();
}

void TRecLogPropertyForm::FillFields() {
  if (record_.ID == -1) return;
  const int icon = IconOf(record_.CallType);
  if (icon < 0) {
    ui_->RzGlyphStatusCallType->clear();
  } else {
    ui_->RzGlyphStatusCallType->setPixmap(SearchIcons().at(icon).pixmap(kIconSize, kIconSize));
  }
  switch (record_.CallType) {
    case call_type::kIncoming:
      ui_->labelCallTypeValue->setText(texts_.inbound);
      break;
    case call_type::kOutgoing:
      ui_->labelCallTypeValue->setText(texts_.outbound);
      break;
    case call_type::kMissed:
      ui_->labelCallTypeValue->setText(texts_.missed);
      break;
    case call_type::kOutgoingUnanswered:
      ui_->labelCallTypeValue->setText(texts_.outbound_unanswered);
      break;
    default:
      ui_->labelCallTypeValue->setText(texts_.unknown);
      break;
  }
  // Line, times, keys and note appear as stored, blank when empty; the agent and caller fields
  // fall back to the unknown text.
  ui_->labelLineIDValue->setText(ToQString(record_.LineID));
  ui_->labelAgentIDValue->setText(OrUnknown(record_.AgentID, texts_.unknown));
  ui_->labelAgentNameValue->setText(OrUnknown(record_.AgentName, texts_.unknown));
  ui_->labelStartTimeValue->setText(ToQString(record_.StartDate + "  " + record_.StartTime));
  ui_->labelDurationValue->setText(ToQString(record_.DuringTime));
  ui_->labelCallerIDValue->setText(OrUnknown(record_.CallerID, texts_.unknown));
  ui_->labelCallerNameValue->setText(OrUnknown(record_.CallerName, texts_.unknown));
  ui_->labelDtmfValue->setText(ToQString(record_.DTMF));
  ui_->memoComment->setPlainText(ToQString(record_.CNote));
  FillRecording();
}

void TRecLogPropertyForm::FillRecording() {
  // For these directions the path and size stay blank, whatever path the record holds.
  if (record_.CallType == call_type::kMissed ||
      record_.CallType == call_type::kOutgoingUnanswered) {
    ui_->editFilePath->clear();
    ui_->labelFileSizeValue->clear();
    return;
  }
  // Without a resolver the recording counts as not found.
  const std::string full = resolve_ ? resolve_(record_.WaveFilePath) : std::string();
  std::error_code ec;
  // This form of exists reports errors through ec and does not throw; a failed check gives false
  // and counts as not found.
  if (full.empty() || !std::filesystem::exists(full, ec)) {
    ui_->editFilePath->setText(ToQString(record_.WaveFilePath));
    ui_->labelFileSizeValue->setText(texts_.unknown);
    return;
  }
  ui_->editFilePath->setText(ToQString(full));
  ui_->editFilePath->setCursorPosition(0);  // the folder first
  QFile file(ToQString(full));
  // The full path stays in its field even when the size cannot be read.
  if (!file.open(QIODevice::ReadOnly)) {
    ui_->labelFileSizeValue->setText(texts_.unknown);
    return;
  }
  // Whole kilobytes, rounded down: 1536 bytes show as 1 KB and 1023 bytes as 0 KB.
  const qint64 kilobytes = file.size() / 1024;
  file.close();
  ui_->labelFileSizeValue->setText(QStringLiteral("%1 KB").arg(kilobytes));
}

}  // namespace kelvane::desktop
