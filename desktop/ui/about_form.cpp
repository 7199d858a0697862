/*
 * Fills the About dialog afresh at each opening. The constructor sets up what stays the same, the
 * built-in icon, the palette and the button and link connections, while showEvent calls FormShow
 * to load the optional logo file and read the product texts. A click on the link reads the address
 * again and hands it to the desktop.
 */
#include "about_form.h"

#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <system_error>

#include "app_icon.h"
#include "core/config/text_format.h"
#include "core/config/version.h"
#include "platform/desktop.h"
#include "qt_text.h"
#include "ui_about_form.h"
#include "web_address.h"

namespace kelvane::desktop {
namespace {

constexpr int kPictureSize = 64;

}  // namespace

using core::TextId;

// The snapshot source is kept by reference, so it must outlive the dialog.
TAboutForm::TAboutForm(const TextsSnapshot& texts, std::filesystem::path app_dir, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::AboutForm>()),
      texts_(texts),
      app_dir_(std::move(app_dir)) {
  ui_->setupUi(this);
  // The built-in picture is the program's icon.
  ui_->Image1->setPixmap(QPixmap::fromImage(AppIconImage(kPictureSize)));
  ui_->Image1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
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
  // The error_code form of exists does not throw; a missing or unreadable logo leaves the current
  // picture in place.
  if (std::filesystem::exists(logo, ec)) {
    QImage image;
    if (image.load(ToQString(logo.string()), "JPG"))
      ui_->Image1->setPixmap(QPixmap::fromImage(image));
  }

  const auto texts = texts_.get();
  // The project's version; no line is shown for what nothing configures.
  ui_->memoInfo->setPlainText(ToQString(
      core::FormatText((*texts)[TextId::AboutVersion], {std::string(core::kProgramVersion)})));
  const QFontMetrics metrics = ui_->memoInfo->fontMetrics();
  // One line height per paragraph plus margin and frame on both sides: two paragraphs at 15
  // pixels, margin 4 and frame 1 give 30 + 8 + 2 = 40.
  ui_->memoInfo->setFixedHeight(ui_->memoInfo->document()->blockCount() * metrics.lineSpacing() +
                                2 * static_cast<int>(ui_->memoInfo->document()->documentMargin()) +
                                2 * ui_->memoInfo->frameWidth());
  const QString address = ToQString((*texts)[TextId::WebCompanyWebSite]).trimmed();
  const QString caption = ToQString((*texts)[TextId::WebCompanyWebSiteName]);
  // Both texts are escaped, so a character such as & or < in them does not break the link's
  // markup.
  ui_->URLLabelWebsite->setText(
      QStringLiteral("<a href=\"%1\">%2</a>")
          .arg(address.toHtmlEscaped(), (caption.isEmpty() ? address : caption).toHtmlEscaped()));
  // A placeholder address is not the maker's site: no link then.
  ui_->URLLabelWebsite->setVisible(IsConfiguredAddress(address));

  QTextDocument* copyright = ui_->memoCopyright->document();
  if (copyright->blockCount() > 1 && copyright->firstBlock().text().isEmpty()) {
    QTextCursor cursor(copyright->firstBlock());
    // The selection runs to the next paragraph's start, so the break goes too; the count test
    // above keeps a lone empty paragraph.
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
