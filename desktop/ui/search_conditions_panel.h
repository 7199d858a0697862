#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "core/records/date_presets.h"
#include "core/records/search_conditions.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTimeEdit;
class QToolButton;

namespace kelvane::desktop {

// The search page's conditions (panelParam): the line, line-name or agent
// list, the period with its presets, the text, direction, duration and ring
// conditions. Each box enables its edit only while ticked. The fields are
// placed one under the other in a scroll box; which optional ones show
// follows the shown monitor columns.
class SearchConditionsPanel : public QWidget {
  Q_OBJECT

 public:
  explicit SearchConditionsPanel(QWidget* parent);

  // The conditions as the panel holds them; the line list's mode is `mode`.
  core::records::SearchConditions Conditions(core::records::LineFilterMode mode) const;

  // A preset sets both days, 00:00:00 to 23:59:59, and locks the pickers;
  // the date button shows the preset's caption. `today` is the current date.
  void ApplyPreset(core::records::DatePreset preset, std::chrono::year_month_day today);
  // Custom: the pickers unlock and keep their values.
  void ApplyCustom();
  void EnableDateFields(bool enable);

  // Unticks every condition box; the edits follow.
  void UncheckAll();

  // The line list of a mode: its box's caption, the items (all ticked) and
  // the geometry; the department combo shows only for agent names.
  void SetLineList(core::records::LineFilterMode mode, const QString& caption,
                   const QStringList& items);
  void SetLineItems(const QStringList& items);
  // Department names with their ids; the first entry is selected.
  void SetDepartments(const QStringList& names, const QList<long long>& ids);
  // The id of the selected department; -1 all.
  long long SelectedDepartment() const;

  // Places the optional fields by whether the monitor list shows a column of
  // a built-in name; hidden fields are unticked.
  void ArrangeOptions(const std::function<bool(std::string_view name)>& shown);

  // The ring options below the duration fields, shown or hidden.
  void ShowMoreOptions(bool show);

  QListWidget* LineList() const { return listAgentLine_; }
  QComboBox* Departments() const { return comboDepartName_; }
  QAction* ModeItem(core::records::LineFilterMode mode) const;
  QPushButton* SearchButton() const { return btnSearch_; }
  QToolButton* CloseButton() const { return btnClosePanelParam_; }
  QMenu* DateMenu() const { return PopupMenuSelDate_; }

 private:
  void CreateComponents();
  void ApplyLineGeometry();
  void LineBoxClicked();
  void SetAllLineItems(bool checked);
  void PlaceField(QWidget* check, QWidget* edit, bool shown);
  // The date button shows the item's caption, and follows it into another language.
  void ShowPeriodItem(QAction* item);

  core::records::LineFilterMode mode_ = core::records::LineFilterMode::kChannel;
  QScrollArea* scroll_ = nullptr;
  QWidget* box_ = nullptr;
  QToolButton* btnClosePanelParam_ = nullptr;
  QCheckBox* checkByLineAgent_ = nullptr;
  QToolButton* btnChanLineMode_ = nullptr;
  QMenu* PopupMenuLineMode_ = nullptr;
  QAction* NodeByChannel_ = nullptr;
  QAction* NodeByLineName_ = nullptr;
  QAction* NodeByAgentName_ = nullptr;
  QComboBox* comboDepartName_ = nullptr;
  QComboBox* comboDepartID_ = nullptr;
  QListWidget* listAgentLine_ = nullptr;
  QMenu* PopupMenuLineList_ = nullptr;
  QToolButton* TimeButton_ = nullptr;
  QMenu* PopupMenuSelDate_ = nullptr;
  QDateEdit* DTDateFrom_ = nullptr;
  QTimeEdit* DTTimeFrom_ = nullptr;
  QDateEdit* DTDateTo_ = nullptr;
  QTimeEdit* DTTimeTo_ = nullptr;
  QCheckBox* checkByCallerID_ = nullptr;
  QLineEdit* editCallerID_ = nullptr;
  QCheckBox* checkByDialed_ = nullptr;
  QLineEdit* editDialed_ = nullptr;
  QCheckBox* checkByAgent_ = nullptr;
  QLineEdit* editAgent_ = nullptr;
  QCheckBox* checkBySessionID_ = nullptr;
  QLineEdit* editSessionID_ = nullptr;
  QCheckBox* checkByNote_ = nullptr;
  QLineEdit* editNote_ = nullptr;
  QGroupBox* groupDirection_ = nullptr;
  QCheckBox* checkByIn_ = nullptr;
  QCheckBox* checkByOut_ = nullptr;
  QCheckBox* checkByNoanswer_ = nullptr;
  QCheckBox* checkLongerThan_ = nullptr;
  QSpinBox* spinLongerThan_ = nullptr;
  QCheckBox* checkShorterThan_ = nullptr;
  QSpinBox* spinShorterThan_ = nullptr;
  QToolButton* btnMoreSearchOptions_ = nullptr;
  QWidget* panelMoreSearchOptions_ = nullptr;
  QCheckBox* checkRingLargerThan_ = nullptr;
  QSpinBox* spinRingLargerThan_ = nullptr;
  QCheckBox* checkRingSmallerThan_ = nullptr;
  QSpinBox* spinRingSmallerThan_ = nullptr;
  QWidget* panelGradeRecording_ = nullptr;
  QWidget* panelGradeOptions_ = nullptr;
  QPushButton* btnRunTest_ = nullptr;
  QPushButton* btnSearch_ = nullptr;
  QAction* shown_period_ = nullptr;
};

}  // namespace kelvane::desktop
