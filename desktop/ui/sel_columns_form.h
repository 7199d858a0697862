#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

#include "core/config/column_choice.h"

namespace Ui {
class SelColumnsForm;
}

namespace kelvane::core {
class CoreState;
}

namespace kelvane::desktop {

class MsgForm;

// The column chooser: which columns the call list or the monitor list shows,
// in which order and how wide. OK stores the choice in the column set and in
// system.ini; the caller then reads Saved() and Changed().
class SelColumnsForm : public QDialog {
  Q_OBJECT

 public:
  // The two sets by the names the chooser is given.
  static const QString kCallSetName;  // "通话记录"
  static const QString kMonSetName;   // "监控信息"

  explicit SelColumnsForm(core::CoreState& state, QWidget* parent = nullptr);
  ~SelColumnsForm() override;

  // Takes the trimmed name when it names one of the two sets.
  void SetColumnSet(const QString& name);
  const QString& ColumnSetName() const { return set_name_; }
  // The last showing ended with OK (and stored the choice).
  bool Saved() const { return saved_; }
  // OK changed which columns are shown or their order.
  bool Changed() const { return changed_; }

  void btnSureClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void Fill(const std::vector<core::ColumnChoiceItem>& items);
  std::vector<core::ColumnChoiceItem> Items() const;
  void checklistColumnsClick();
  void editColumnWidthChange(const QString& text);
  void SetChecked(bool checked);
  void Move(int step);
  void btnResetClick();
  bool CallSet() const { return set_name_ == kCallSetName; }

  std::unique_ptr<Ui::SelColumnsForm> ui_;
  core::CoreState& state_;
  MsgForm* alert_;
  QString set_name_ = kCallSetName;
  bool saved_ = false;
  bool changed_ = false;
};

}  // namespace kelvane::desktop
