#include "about_form.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <system_error>

#include "platform/desktop.h"
#include "qt_text.h"
#include "ui_about_form.h"

namespace kelvane::desktop {
namespace {

constexpr int kPictureSize = 64;

// The built-in picture: two tape reels on a blue tile.
QPixmap BuiltInPicture() {
  QPixmap pixmap(kPictureSize, kPictureSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 90, 160));
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(22, 32), 12, 12);
  p.drawEllipse(QPointF(42, 32), 12, 12);
  p.setBrush(QColor(30, 90, 160));
  p.drawEllipse(QPointF(22, 32), 4, 4);
  p.drawEllipse(QPointF(42, 32), 4, 4);
  p.setPen(QPen(Qt::white, 3));
  p.drawLine(QPointF(22, 48), QPointF(42, 48));
  return pixmap;
}

}  // namespace

using core::TextId;

TAboutForm::TAboutForm(const TextsSnapshot& texts, std::filesystem::path app_dir, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::AboutForm>()),
      texts_(texts),
      app_dir_(std::move(app_dir)) {
  ui_->setupUi(this);
  ui_->Image1->setPixmap(BuiltInPicture());
  // The version lines read as part of the window, not as a text box.
  QPalette palette = ui_->memoInfo->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  ui_->memoInfo->setPalette(palette);
  connect(ui_->URLLabelWebsite, &QLabel::linkActivated, this, &TAboutForm::URLLabelWebsiteClick);
  connect(ui_->btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TAboutForm::FormShow() {
  const std::filesystem::path logo = app_dir_ / "System" / "software_logo.jpg";
  std::error_code ec;
  if (std::filesystem::exists(logo, ec)) {
    QImage image;
    if (image.load(ToQString(logo.string()), "JPG"))
      ui_->Image1->setPixmap(QPixmap::fromImage(image));
  }

  const auto texts = texts_.get();
  const QString address = ToQString((*texts)[TextId::WebCompanyWebSite]).trimmed();
  const QString caption = ToQString((*texts)[TextId::WebCompanyWebSiteName]);
  ui_->URLLabelWebsite->setText(
      QStringLiteral("<a href=\"%1\">%2</a>")
          .arg(address.toHtmlEscaped(), (caption.isEmpty() ? address : caption).toHtmlEscaped()));
  ui_->URLLabelWebsite->setVisible(!address.isEmpty());

  QTextDocument* copyright = ui_->memoCopyright->document();
  if (copyright->blockCount() > 1 && copyright->firstBlock().text().isEmpty()) {
    QTextCursor cursor(copyright->firstBlock());
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
}

void TAboutForm::URLLabelWebsiteClick() {
  const auto texts = texts_.get();
  const QString address = ToQString((*texts)[TextId::WebCompanyWebSite]).trimmed();
  platform::open_with_desktop(ToUtf8(address));
}

}  // namespace kelvane::desktop
