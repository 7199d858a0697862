/*
 * Lets the user pick a language by name and closes with OK only once an entry is selected.
 */
#include "sel_lang_form.h"

#include "qt_text.h"
#include "ui_sel_lang_form.h"

namespace kelvane::desktop {

using core::TextId;

SelLangForm::SelLangForm(const TextsSnapshot& texts, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::SelLangForm>()),
      texts_(texts),
      alert_(texts, this) {
  ui_->setupUi(this);
  connect(ui_->btnSure, &QPushButton::clicked, this, &SelLangForm::SureClicked);
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

SelLangForm::~SelLangForm() = default;

void SelLangForm::SetLanguages(const QStringList& names, const QString& current) {
  ui_->comboLang->clear();
  ui_->comboLang->addItems(names);
  // addItems() selects the first entry of an empty combo box by itself. Setting the index
  // explicitly, with -1 from indexOf() for an unknown name, removes that selection, so SureClicked
  // can tell that nothing was chosen.
  ui_->comboLang->setCurrentIndex(static_cast<int>(names.indexOf(current)));
}

QString SelLangForm::ChosenLanguage() const {
  return ui_->comboLang->currentText();
}

bool SelLangForm::NoShowMe() const {
  return ui_->checkNoShowMe->isChecked();
}

// An index below 0 also covers an empty list, in which case Cancel is the way out.
void SelLangForm::SureClicked() {
  if (ui_->comboLang->currentIndex() < 0) {
    // The dialog stays open until a language is chosen or it is cancelled.
    const auto texts = texts_.get();
    alert_.ShowModal(ToQString((*texts)[TextId::MsgBoxAlerting]),
                     ToQString((*texts)[TextId::MsgSelectLanguage]), MessageKind::kWarning);
    return;
  }
  accept();
}

}  // namespace kelvane::desktop
