#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>

#include "common_dialogs.h"

namespace Ui {
class SelLangForm;
}

namespace kelvane::desktop {

// The language choice shown at start: a list of the language names, and a
// box to stop showing it. OK needs a chosen language.
class SelLangForm : public QDialog {
  Q_OBJECT

 public:
  SelLangForm(const TextsSnapshot& texts, QWidget* parent = nullptr);
  ~SelLangForm() override;

  // Fills the list and selects `current` (nothing when it is not there).
  void SetLanguages(const QStringList& names, const QString& current);
  QString ChosenLanguage() const;
  bool NoShowMe() const;

 private:
  void SureClicked();

  std::unique_ptr<Ui::SelLangForm> ui_;
  const TextsSnapshot& texts_;
  MsgForm alert_;
};

}  // namespace kelvane::desktop
