/*
 * Moves a 24-hour flag and three from/to sections between a form's widgets and plain section
 * records. The constructor looks the widgets up once and keeps the pointers; Show then writes
 * values in, and AllDay and Sections read them back. UpdateEnabled runs after each toggle and at
 * the end of Show. Times cross as text through TimeText and ParseTimeText.
 */
#include "time_section_controls.h"

#include <QCheckBox>
#include <QTimeEdit>
#include <QWidget>

#include "core/config/time_texts.h"
#include "qt_text.h"

namespace kelvane::desktop {
namespace {

// The form must already contain the named child, so its widgets have to be set up before this
// runs; the assertion is normally active in debug builds only.
template <class T>
T* Child(QWidget* form, const QString& name) {
  T* child = form->findChild<T*>(name);
  Q_ASSERT(child != nullptr);
  return child;
}

}  // namespace

TimeSectionControls::TimeSectionControls(QWidget* form)
    : all_day_(Child<QCheckBox>(form, QStringLiteral("check24hours"))) {
  for (int i = 0; i < 3; ++i) {
    const QString n = QString::number(i + 1);
    enable_[i] = Child<QCheckBox>(form, QStringLiteral("checkTimeSection") + n);
    from_[i] = Child<QTimeEdit>(form, QStringLiteral("DTTimeSec%1From").arg(n));
    to_[i] = Child<QTimeEdit>(form, QStringLiteral("DTTimeSec%1To").arg(n));
    // The form is the context object, so these connections end with the form. The captured object
    // must stay alive as long as the boxes can still toggle.
    QObject::connect(enable_[i], &QCheckBox::toggled, form, [this] { UpdateEnabled(); });
  }
  QObject::connect(all_day_, &QCheckBox::toggled, form, [this] { UpdateEnabled(); });
}

void TimeSectionControls::Show(bool all_day, const std::array<core::ATimeSection, 3>& sections) {
  all_day_->setChecked(all_day);
  for (int i = 0; i < 3; ++i) {
    enable_[i]->setChecked(sections[i].Enable);
    // A text that does not parse shows as midnight.
    from_[i]->setTime(ParseTimeText(sections[i].From).value_or(QTime(0, 0)));
    to_[i]->setTime(ParseTimeText(sections[i].To).value_or(QTime(0, 0)));
  }
  // setChecked emits toggled only when the state changes, so values equal to the current ones
  // would otherwise leave the pickers unrefreshed.
  UpdateEnabled();
}

bool TimeSectionControls::AllDay() const {
  return all_day_->isChecked();
}

std::array<core::ATimeSection, 3> TimeSectionControls::Sections() const {
  std::array<core::ATimeSection, 3> sections;
  // Disabled sections are read too, so their times survive while the 24-hour box is checked.
  for (int i = 0; i < 3; ++i)
    sections[i] = {enable_[i]->isChecked(), TimeText(from_[i]->time()), TimeText(to_[i]->time())};
  return sections;
}

void TimeSectionControls::UpdateEnabled() {
  const bool all_day = all_day_->isChecked();
  for (int i = 0; i < 3; ++i) {
    enable_[i]->setEnabled(!all_day);
    const bool on = !all_day && enable_[i]->isChecked();
    from_[i]->setEnabled(on);
    to_[i]->setEnabled(on);
  }
}

std::string TimeText(const QTime& time) {
  return ToUtf8(time.toString(QStringLiteral("HH:mm:ss")));
}

std::optional<QTime> ParseTimeText(std::string_view text) {
  const std::optional<int> seconds = core::TimeStrToSecondsChecked(text);
  if (!seconds) return std::nullopt;
  // 3661 seconds gives 01:01:01; addSecs wraps at midnight, so 86400 would give 00:00:00.
  return QTime(0, 0).addSecs(*seconds);
}

}  // namespace kelvane::desktop
