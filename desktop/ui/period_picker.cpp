/*
 * Lets the user choose a period from a menu of presets or by hand. The four date and time fields
 * hold the period: presets write into them, and Period reads them back whichever way they were
 * set. The button's text follows the menu item remembered in shown_.
 */
#include "period_picker.h"

#include <QAction>
#include <QDate>
#include <QDateEdit>
#include <QMenu>
#include <QTime>
#include <QTimeEdit>
#include <QToolButton>
#include <array>

#include "date_presets_ui.h"

namespace kelvane::desktop {

using core::records::DatePreset;

std::chrono::year_month_day LocalToday() {
  return ToDay(QDate::currentDate());
}

PeriodPicker::PeriodPicker(QWidget* parent)
    : QObject(parent),
      TimeButton_(new QToolButton(parent)),
      PopupMenuSelDate_(new QMenu(parent)),
      DTDateFrom_(new QDateEdit(parent)),
      DTTimeFrom_(new QTimeEdit(parent)),
      DTDateTo_(new QDateEdit(parent)),
      DTTimeTo_(new QTimeEdit(parent)) {
  TimeButton_->setObjectName(QStringLiteral("TimeButton"));
  TimeButton_->setPopupMode(QToolButton::InstantPopup);
  PopupMenuSelDate_->setObjectName(QStringLiteral("PopupMenuSelDate"));
  for (const PresetItem& item : kPresetItems) {
    QAction* action = PopupMenuSelDate_->addAction(QString::fromUtf8(item.caption));
    action->setObjectName(QLatin1String(item.name));
    // The day is read when the item is chosen, not when the menu is built, so "today" stays right
    // in a program that runs past midnight.
    connect(action, &QAction::triggered, this,
            [this, preset = item.preset] { ApplyPreset(preset, LocalToday()); });
  }
  QAction* custom = PopupMenuSelDate_->addAction(QStringLiteral("自定义时间"));
  custom->setObjectName(QStringLiteral("NodeCustom"));
  connect(custom, &QAction::triggered, this, [this] { ApplyCustom(); });
  TimeButton_->setMenu(PopupMenuSelDate_);
  // The button names the chosen period in the language of its menu item.
  for (QAction* action : PopupMenuSelDate_->actions())
    connect(action, &QAction::changed, this, [this, action] {
      // changed fires for each altered property of an action, a new caption among them; items
      // other than the shown one are passed over. Until a first choice shown_ is null and nothing
      // matches.
      if (action == shown_) TimeButton_->setText(action->text());
    });
  DTDateFrom_->setObjectName(QStringLiteral("DTDateFrom"));
  DTTimeFrom_->setObjectName(QStringLiteral("DTTimeFrom"));
  DTDateTo_->setObjectName(QStringLiteral("DTDateTo"));
  DTTimeTo_->setObjectName(QStringLiteral("DTTimeTo"));
  for (QDateEdit* d : {DTDateFrom_, DTDateTo_}) {
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
  }
  for (QTimeEdit* t : {DTTimeFrom_, DTTimeTo_})
    t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
}

// Today is a parameter, so the resulting period depends on the arguments alone. The menu item is
// found by the object name the constructor gave it.
void PeriodPicker::ApplyPreset(DatePreset preset, std::chrono::year_month_day today) {
  for (const PresetItem& item : kPresetItems)
    if (item.preset == preset)
      Show(PopupMenuSelDate_->findChild<QAction*>(QLatin1String(item.name)));
  SetPeriod(core::records::PresetPeriod(preset, today));
  EnableDateFields(false);
}

// Remembering the item is what lets a later change of its caption reach the button.
void PeriodPicker::Show(QAction* item) {
  shown_ = item;
  TimeButton_->setText(item->text());
}

void PeriodPicker::ApplyCustom() {
  Show(PopupMenuSelDate_->findChild<QAction*>(QStringLiteral("NodeCustom")));
  EnableDateFields(true);
}

void PeriodPicker::EnableDateFields(bool enable) {
  for (QWidget* field :
       std::initializer_list<QWidget*>{DTDateFrom_, DTTimeFrom_, DTDateTo_, DTTimeTo_})
    field->setEnabled(enable);
}

core::records::SearchPeriod PeriodPicker::Period() const {
  return {{ToDay(DTDateFrom_->date()), ToSeconds(DTTimeFrom_->time())},
          {ToDay(DTDateTo_->date()), ToSeconds(DTTimeTo_->time())}};
}

// Changes the fields only; neither the button's text nor the lock on the fields follows, so a
// caller wanting those uses ApplyPreset or ApplyCustom.
void PeriodPicker::SetPeriod(const core::records::SearchPeriod& period) {
  DTDateFrom_->setDate(ToQDate(period.from.date));
  DTTimeFrom_->setTime(ToQTime(period.from.time));
  DTDateTo_->setDate(ToQDate(period.to.date));
  DTTimeTo_->setTime(ToQTime(period.to.time));
}

}  // namespace kelvane::desktop
