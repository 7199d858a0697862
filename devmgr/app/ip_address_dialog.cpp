/*
 * Asks for an IP address, subnet mask, gateway and login, and stores them in form_ once all of
 * them are usable. Each time the program shows the dialog, it goes back to the default login and
 * is centred on its screen. OK runs accept(), which checks the fields in order and stops at the
 * first problem with a message.
 */
#include "ip_address_dialog.h"

#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShowEvent>
#include <optional>
#include <utility>

#include "message_box.h"
#include "ui_ip_address_dialog.h"

namespace kelvane::devmgr {

IpAddressDialog::IpAddressDialog(QString default_login_word, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::IpAddressDialog>()),
      default_login_word_(std::move(default_login_word)) {
  ui_->setupUi(this);
  // Digits and dots only, typed or pasted.
  auto* dotted =
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), this);
  // The three fields share one validator, which the dialog owns as its parent. It looks at
  // characters only, so "1..2" can be typed and accept() still has to parse the text.
  for (QLineEdit* edit : {ui_->editIPAddr, ui_->editNetMask, ui_->editDftGW}) {
    edit->setValidator(dotted);
  }
  connect(ui_->btnOK, &QPushButton::clicked, this, &IpAddressDialog::accept);
  connect(ui_->checkDefaultPass, &QCheckBox::toggled, this, &IpAddressDialog::apply_default_login);
}

IpAddressDialog::~IpAddressDialog() = default;

void IpAddressDialog::set_addresses(const QString& address, const QString& mask,
                                    const QString& gateway) {
  ui_->editIPAddr->setText(address);
  ui_->editNetMask->setText(mask);
  ui_->editDftGW->setText(gateway);
}

void IpAddressDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for instance when a minimised window is
  // restored. Going on would overwrite a login the user has typed.
  if (event->spontaneous()) return;
  ui_->checkDefaultPass->setChecked(true);
  // Called directly because setChecked() emits toggled only on a change: with the box already
  // ticked, the slot would not run and the fields would not be filled.
  apply_default_login(true);
  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

void IpAddressDialog::apply_default_login(bool use_default) {
  if (use_default) {
    ui_->editUserName->setText(default_login_word_);
    ui_->editPassword->setText(default_login_word_);
  }
  // Unticking the box leaves the default text in both fields and just unlocks them for editing.
  ui_->editUserName->setEnabled(!use_default);
  ui_->editPassword->setEnabled(!use_default);
}

void IpAddressDialog::accept() {
  const QString address = ui_->editIPAddr->text().trimmed();
  const QString mask = ui_->editNetMask->text().trimmed();
  const QString gateway = ui_->editDftGW->text().trimmed();
  if (address.isEmpty()) {
    show_message(this, QMessageBox::Warning, QStringLiteral("请输入IP地址!"));
    return;
  }
  if (mask.isEmpty()) {
    show_message(this, QMessageBox::Warning, QStringLiteral("请输入子网掩码!"));
    return;
  }
  // The form stays open with what was typed when a text does not convert.
  const auto convert = [this](const QString& what,
                              const QString& text) -> std::optional<Ipv4Bytes> {
    const DottedAddress parsed = parse_dotted_address(text.toStdString());
    if (parsed.ok()) return parsed.bytes;
    show_message(this, QMessageBox::Warning,
                 what + QStringLiteral(": ") + QString::fromStdString(parsed.error));
    return std::nullopt;
  };
  const auto address_bytes = convert(tr("IP address"), address);
  if (!address_bytes) return;
  const auto mask_bytes = convert(tr("Subnet mask"), mask);
  if (!mask_bytes) return;
  // No gateway is sent as 0.0.0.0.
  std::optional<Ipv4Bytes> gateway_bytes = Ipv4Bytes{};
  // An empty gateway keeps the zero bytes, while a text that fails to convert makes the optional
  // empty. The test below therefore stops only on a failed conversion, not on a gateway left out.
  if (!gateway.isEmpty()) gateway_bytes = convert(tr("Default gateway"), gateway);
  if (!gateway_bytes) return;

  // form_ is written after the last check, so a refused attempt leaves its earlier values
  // untouched. QDialog::accept() comes last, as it closes the dialog with the accepted result.
  form_.user = ui_->editUserName->text().trimmed();
  form_.password = ui_->editPassword->text().trimmed();
  form_.address = *address_bytes;
  form_.mask = *mask_bytes;
  form_.gateway = *gateway_bytes;
  QDialog::accept();
}

}  // namespace kelvane::devmgr
