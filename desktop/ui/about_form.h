#pragma once

#include <QDialog>
#include <filesystem>
#include <memory>

#include "common_dialogs.h"

namespace Ui {
class AboutForm;
}

namespace kelvane::desktop {

// The About window: the product's picture and names, version, copyright
// notice and a link to the maker's web page (its caption and address are
// product texts; the link hides when the address is empty).
class TAboutForm : public QDialog {
  Q_OBJECT

 public:
  // `app_dir` holds System/software_logo.jpg, which replaces the built-in
  // picture when it exists.
  TAboutForm(const TextsSnapshot& texts, std::filesystem::path app_dir, QWidget* parent = nullptr);
  ~TAboutForm() override;

  void URLLabelWebsiteClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();

  std::unique_ptr<Ui::AboutForm> ui_;
  const TextsSnapshot& texts_;
  std::filesystem::path app_dir_;
};

}  // namespace kelvane::desktop
