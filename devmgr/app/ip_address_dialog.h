#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "devmgr/discovery_protocol.h"

namespace Ui {
class IpAddressDialog;
}

namespace kelvane::devmgr {

// What the dialog's OK hands on: the login and the new settings as bytes.
struct IpAddressForm {
  QString user;
  QString password;
  Ipv4Bytes address{};
  Ipv4Bytes mask{};
  Ipv4Bytes gateway{};
};

// Asks for a box's new IP address, mask and gateway and the login that the
// box checks. OK closes the dialog only when every text converts.
class IpAddressDialog : public QDialog {
  Q_OBJECT

 public:
  IpAddressDialog(QString default_login_word, QWidget* parent = nullptr);
  ~IpAddressDialog() override;

  // Fills the address edits before the dialog is shown.
  void set_addresses(const QString& address, const QString& mask, const QString& gateway);
  // Valid after accepted().
  const IpAddressForm& form() const { return form_; }

  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void apply_default_login(bool use_default);

  std::unique_ptr<Ui::IpAddressDialog> ui_;
  const QString default_login_word_;
  IpAddressForm form_;
};

}  // namespace kelvane::devmgr
