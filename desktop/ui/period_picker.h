#pragma once

#include <QObject>
#include <chrono>

#include "core/records/date_presets.h"
#include "core/records/search_period.h"

class QAction;
class QDateEdit;
class QMenu;
class QTimeEdit;
class QToolButton;
class QWidget;

namespace kelvane::desktop {

// The period button of the statistics pages: `TimeButton` with its preset
// menu `PopupMenuSelDate` (NodeToday .. NodeLastYear, NodeCustom) and the
// pickers `DTDateFrom`, `DTTimeFrom`, `DTDateTo`, `DTTimeTo`, made as
// children of `parent`. A preset sets both days from 00:00:00 to 23:59:59
// and locks the pickers; custom unlocks them and keeps their values.
class PeriodPicker : public QObject {
  Q_OBJECT

 public:
  explicit PeriodPicker(QWidget* parent);

  void ApplyPreset(core::records::DatePreset preset, std::chrono::year_month_day today);
  void ApplyCustom();
  void EnableDateFields(bool enable);
  core::records::SearchPeriod Period() const;
  void SetPeriod(const core::records::SearchPeriod& period);

  QToolButton* Button() const { return TimeButton_; }
  QDateEdit* DateFrom() const { return DTDateFrom_; }
  QTimeEdit* TimeFrom() const { return DTTimeFrom_; }
  QDateEdit* DateTo() const { return DTDateTo_; }
  QTimeEdit* TimeTo() const { return DTTimeTo_; }

 private:
  // The button shows the item's caption, and follows it into another language.
  void Show(QAction* item);

  QToolButton* TimeButton_;
  QMenu* PopupMenuSelDate_;
  QDateEdit* DTDateFrom_;
  QTimeEdit* DTTimeFrom_;
  QDateEdit* DTDateTo_;
  QTimeEdit* DTTimeTo_;
  QAction* shown_ = nullptr;
};

// Today's date by the local clock.
std::chrono::year_month_day LocalToday();

}  // namespace kelvane::desktop
