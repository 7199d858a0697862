#pragma once

#include <QTime>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/channel_table.h"

class QCheckBox;
class QTimeEdit;
class QWidget;

namespace kelvane::desktop {

// The 24-hour box and the three time sections that the line and the device
// property dialogs share: `check24hours`, `checkTimeSection1`..3 and the
// pickers `DTTimeSec<n>From`, `DTTimeSec<n>To`, found in the form by name.
// With the 24-hour box checked the sections and their pickers are disabled;
// otherwise a section's pickers are enabled exactly when its box is checked.
class TimeSectionControls {
 public:
  explicit TimeSectionControls(QWidget* form);

  void Show(bool all_day, const std::array<core::ATimeSection, 3>& sections);
  bool AllDay() const;
  std::array<core::ATimeSection, 3> Sections() const;

 private:
  void UpdateEnabled();

  QCheckBox* all_day_;
  std::array<QCheckBox*, 3> enable_{};
  std::array<QTimeEdit*, 3> from_{};
  std::array<QTimeEdit*, 3> to_{};
};

// A picker's time as "hh:nn:ss", and such a text (or "h:n:s", "hh:nn") as a
// time; empty when it is not one.
std::string TimeText(const QTime& time);
std::optional<QTime> ParseTimeText(std::string_view text);

}  // namespace kelvane::desktop
