/*
 * Builds the panel of search conditions in code and turns its widgets into one SearchConditions
 * value. Each optional condition is a check box with a field, and an unticked box means the
 * condition is absent, so hiding a condition also unticks it. The period has no box: presets and
 * the custom choice both work through the same four date and time fields, which Conditions reads
 * whether or not they are enabled. The line list follows mode_, which SetLineList sets before it
 * refreshes the list, the department box and the enabled states.
 */
#include "search_conditions_panel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

#include "column_scroll_area.h"
#include "core/config/column_sets.h"
#include "date_presets_ui.h"
#include "fit_to_texts.h"
#include "qt_text.h"

namespace kelvane::desktop {
namespace {

using core::records::DatePreset;
using core::records::LineFilterMode;

// Upper limit of every spin box made here, the ring counts included; in seconds it is ten hours.
constexpr int kMaxSeconds = 36000;
// The line list shows this many lines before it scrolls.
constexpr int kLineListRows = 7;

// Joins a date field and a time field, with the time as seconds since midnight: 01:02:03 becomes
// 3723.
core::records::SearchMoment Moment(const QDateEdit* date, const QTimeEdit* time) {
  return {ToDay(date->date()), std::chrono::seconds(QTime(0, 0).secsTo(time->time()))};
}

// Nothing when the box is unticked. A ticked box with a blank edit still gives a value, the empty
// string, and outer spaces are dropped.
std::optional<std::string> TextIf(const QCheckBox* box, const QLineEdit* edit) {
  if (!box->isChecked()) return std::nullopt;
  return ToUtf8(edit->text().trimmed());
}

// Nothing when the box is unticked; a ticked box at 0 gives 0, which is not the same as no
// condition.
std::optional<int> ValueIf(const QCheckBox* box, const QSpinBox* spin) {
  if (!box->isChecked()) return std::nullopt;
  return spin->value();
}

}  // namespace

SearchConditionsPanel::SearchConditionsPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("panelParam"));
  CreateComponents();
}

// Runs once, from the constructor. The order matters: the box and field pairs are wired after both
// sides exist, and the line controls are brought into step at the very end.
void SearchConditionsPanel::CreateComponents() {
  // The names are more than labels: ApplyPreset and ApplyCustom find their menu items by object
  // name, so a renamed item must be renamed there too.
  const auto named = [](QObject* object, const char* name) {
    object->setObjectName(QLatin1String(name));
  };
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(2, 2, 2, 2);
  auto* top = new QHBoxLayout;
  top->addStretch(1);
  btnClosePanelParam_ = new QToolButton(this);
  named(btnClosePanelParam_, "btnClosePanelParam");
  btnClosePanelParam_->setText(QStringLiteral("关闭"));
  btnClosePanelParam_->setAutoRaise(true);
  top->addWidget(btnClosePanelParam_);
  root->addLayout(top);

  // The fields in one column that scrolls up and down; the panel takes the
  // width of its widest field in the chosen language.
  auto* scroll = new ColumnScrollArea(this);
  scroll_ = scroll;
  named(scroll_, "ScrollBox1");
  // Has no parent yet; SetColumn hands it to the scroll area once the column is filled.
  box_ = new QWidget;
  box_->setObjectName(QStringLiteral("ScrollBoxContents"));
  auto* column = new QVBoxLayout(box_);
  column->setContentsMargins(4, 0, 4, 4);
  root->addWidget(scroll_, 1);

  // Makes boxes directly in the column. Boxes inside a group or the options panel need another
  // parent and are made by hand.
  const auto check = [this, &named](const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, box_);
    named(box, name);
    return box;
  };
  const auto edit = [this, &named](const char* name) {
    auto* e = new QLineEdit(box_);
    named(e, name);
    return e;
  };
  // Takes the parent as an argument because the ring counts sit in the options panel, not directly
  // in the column.
  const auto spin = [&named](QWidget* parent, const char* name) {
    auto* s = new QSpinBox(parent);
    named(s, name);
    s->setRange(0, kMaxSeconds);
    return s;
  };

  checkByLineAgent_ = check("checkByLineAgent", QStringLiteral("根据通道号查询"));
  btnChanLineMode_ = new QToolButton(box_);
  named(btnChanLineMode_, "btnChanLineMode");
  // A click opens the menu at once, as the button has no action of its own.
  btnChanLineMode_->setPopupMode(QToolButton::InstantPopup);
  btnChanLineMode_->setText(QStringLiteral("..."));
  auto* line_row = new QHBoxLayout;
  line_row->addWidget(checkByLineAgent_, 1);
  line_row->addWidget(btnChanLineMode_);
  column->addLayout(line_row);
  PopupMenuLineMode_ = new QMenu(this);
  named(PopupMenuLineMode_, "PopupMenuLineMode");
  NodeByChannel_ = PopupMenuLineMode_->addAction(QStringLiteral("根据通道号"));
  named(NodeByChannel_, "NodeByChannel");
  NodeByLineName_ = PopupMenuLineMode_->addAction(QStringLiteral("根据线路名称"));
  named(NodeByLineName_, "NodeByLineName");
  NodeByAgentName_ = PopupMenuLineMode_->addAction(QStringLiteral("根据座席名称"));
  named(NodeByAgentName_, "NodeByAgentName");
  btnChanLineMode_->setMenu(PopupMenuLineMode_);
  comboDepartName_ = new QComboBox(box_);
  named(comboDepartName_, "comboDepartName");
  column->addWidget(comboDepartName_);
  // Never shown: it holds the department IDs row for row with the names above, and
  // SelectedDepartment reads it by the index of the name.
  comboDepartID_ = new QComboBox(box_);
  named(comboDepartID_, "comboDepartID");
  comboDepartID_->hide();
  listAgentLine_ = new QListWidget(box_);
  named(listAgentLine_, "listAgentLine");
  // Measured in the list's own font, so a larger font gives a taller list: at 16 pixels a line the
  // minimum is 112.
  listAgentLine_->setMinimumHeight(kLineListRows * listAgentLine_->fontMetrics().height());
  // Without this policy the list would not emit customContextMenuRequested, and the tick menu
  // would not open.
  listAgentLine_->setContextMenuPolicy(Qt::CustomContextMenu);
  column->addWidget(listAgentLine_);
  PopupMenuLineList_ = new QMenu(this);
  named(PopupMenuLineList_, "PopupMenuLineList");
  QAction* all = PopupMenuLineList_->addAction(QStringLiteral("全选"));
  named(all, "NodeCheckAll");
  QAction* none = PopupMenuLineList_->addAction(QStringLiteral("全不选"));
  named(none, "NodeUncheckAll");
  connect(all, &QAction::triggered, this, [this] { SetAllLineItems(true); });
  connect(none, &QAction::triggered, this, [this] { SetAllLineItems(false); });
  connect(listAgentLine_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // For a scrolling widget the signal's position is relative to the viewport, so the viewport
    // does the mapping.
    PopupMenuLineList_->popup(listAgentLine_->viewport()->mapToGlobal(at));
  });
  // toggled comes only when the state changes, which is why other methods also call LineBoxClicked
  // themselves.
  connect(checkByLineAgent_, &QCheckBox::toggled, this, [this] { LineBoxClicked(); });

  TimeButton_ = new QToolButton(box_);
  named(TimeButton_, "TimeButton");
  TimeButton_->setText(QStringLiteral("选择日期和时间"));
  TimeButton_->setPopupMode(QToolButton::InstantPopup);
  TimeButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(TimeButton_);
  PopupMenuSelDate_ = new QMenu(this);
  named(PopupMenuSelDate_, "PopupMenuSelDate");
  for (const PresetItem& item : kPresetItems) {
    QAction* action = PopupMenuSelDate_->addAction(QString::fromUtf8(item.caption));
    named(action, item.name);
    // The preset is copied into the handler, but today's date is read at each click, so a panel
    // left open past midnight still uses the right day.
    connect(action, &QAction::triggered, this,
            [this, preset = item.preset] { ApplyPreset(preset, ToDay(QDate::currentDate())); });
  }
  QAction* custom = PopupMenuSelDate_->addAction(QStringLiteral("自定义时间"));
  named(custom, "NodeCustom");
  connect(custom, &QAction::triggered, this, [this] { ApplyCustom(); });
  TimeButton_->setMenu(PopupMenuSelDate_);
  // The button names the chosen period in the language of its menu item.
  for (QAction* action : PopupMenuSelDate_->actions())
    connect(action, &QAction::changed, this, [this, action] {
      // A changed text on an item that is not the chosen one must leave the button alone.
      if (action == shown_period_) TimeButton_->setText(action->text());
    });
  const auto date = [this, &named](const char* name) {
    auto* d = new QDateEdit(box_);
    named(d, name);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    return d;
  };
  const auto time = [this, &named](const char* name) {
    auto* t = new QTimeEdit(box_);
    named(t, name);
    t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return t;
  };
  DTDateFrom_ = date("DTDateFrom");
  DTTimeFrom_ = time("DTTimeFrom");
  DTDateTo_ = date("DTDateTo");
  DTTimeTo_ = time("DTTimeTo");
  auto* period = new QGridLayout;
  period->addWidget(DTDateFrom_, 0, 0);
  period->addWidget(DTTimeFrom_, 0, 1);
  period->addWidget(DTDateTo_, 1, 0);
  period->addWidget(DTTimeTo_, 1, 1);
  column->addLayout(period);
  column->addSpacing(column->spacing() * 2);

  // The text conditions, each box above its edit.
  struct TextField {
    // Points at the panel's member, which the loop below fills in; the table is built before the
    // widgets exist.
    QCheckBox** box;
    const char* box_name;
    const char* caption;
    QLineEdit** field;
    const char* field_name;
  };
  // The order here is the order on screen.
  const TextField text_fields[] = {
      {&checkByCallerID_, "checkByCallerID", "主叫号码", &editCallerID_, "editCallerID"},
      {&checkByDialed_, "checkByDialed", "按键码", &editDialed_, "editDialed"},
      {&checkByAgent_, "checkByAgent", "座席名称", &editAgent_, "editAgent"},
      {&checkBySessionID_, "checkBySessionID", "呼叫序号", &editSessionID_, "editSessionID"},
      {&checkByNote_, "checkByNote", "备注", &editNote_, "editNote"},
  };
  for (const TextField& f : text_fields) {
    *f.box = check(f.box_name, QString::fromUtf8(f.caption));
    *f.field = edit(f.field_name);
    // Box and edit are added one after the other, so each caption stands directly above its own
    // edit.
    column->addWidget(*f.box);
    column->addWidget(*f.field);
  }
  groupDirection_ = new QGroupBox(QStringLiteral("呼叫方向"), box_);
  named(groupDirection_, "groupDirection");
  auto* directions = new QHBoxLayout(groupDirection_);
  // The direction boxes have no field of their own, so they are not among the pairs wired below.
  checkByIn_ = new QCheckBox(QStringLiteral("呼入"), groupDirection_);
  named(checkByIn_, "checkByIn");
  checkByOut_ = new QCheckBox(QStringLiteral("呼出"), groupDirection_);
  named(checkByOut_, "checkByOut");
  checkByNoanswer_ = new QCheckBox(QStringLiteral("未接"), groupDirection_);
  named(checkByNoanswer_, "checkByNoanswer");
  for (QCheckBox* box : {checkByIn_, checkByOut_, checkByNoanswer_})
    directions->addWidget(box);
  directions->addStretch(1);
  column->addWidget(groupDirection_);
  checkLongerThan_ = check("checkLongerThan", QStringLiteral("时长大于(秒)"));
  spinLongerThan_ = spin(box_, "spinLongerThan");
  checkShorterThan_ = check("checkShorterThan", QStringLiteral("时长小于(秒)"));
  spinShorterThan_ = spin(box_, "spinShorterThan");
  auto* lengths = new QGridLayout;
  lengths->addWidget(checkLongerThan_, 0, 0);
  lengths->addWidget(spinLongerThan_, 0, 1);
  lengths->addWidget(checkShorterThan_, 1, 0);
  lengths->addWidget(spinShorterThan_, 1, 1);
  lengths->setColumnStretch(1, 1);
  column->addLayout(lengths);

  btnMoreSearchOptions_ = new QToolButton(box_);
  named(btnMoreSearchOptions_, "btnMoreSearchOptions");
  btnMoreSearchOptions_->setText(QStringLiteral("更多选项"));
  btnMoreSearchOptions_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btnMoreSearchOptions_->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  btnMoreSearchOptions_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(btnMoreSearchOptions_);
  panelMoreSearchOptions_ = new QWidget(box_);
  named(panelMoreSearchOptions_, "panelMoreSearchOptions");
  auto* rings = new QGridLayout(panelMoreSearchOptions_);
  rings->setContentsMargins(0, 0, 0, 0);
  checkRingLargerThan_ = new QCheckBox(QStringLiteral("振铃次数大于"), panelMoreSearchOptions_);
  named(checkRingLargerThan_, "checkRingLargerThan");
  spinRingLargerThan_ = spin(panelMoreSearchOptions_, "spinRingLargerThan");
  checkRingSmallerThan_ = new QCheckBox(QStringLiteral("振铃次数小于"), panelMoreSearchOptions_);
  named(checkRingSmallerThan_, "checkRingSmallerThan");
  spinRingSmallerThan_ = spin(panelMoreSearchOptions_, "spinRingSmallerThan");
  rings->addWidget(checkRingLargerThan_, 0, 0);
  rings->addWidget(spinRingLargerThan_, 0, 1);
  rings->addWidget(checkRingSmallerThan_, 1, 0);
  rings->addWidget(spinRingSmallerThan_, 1, 1);
  rings->setColumnStretch(1, 1);
  // Grading conditions have no use in this program: their panels stay hidden.
  panelGradeRecording_ = new QWidget(panelMoreSearchOptions_);
  named(panelGradeRecording_, "panelGradeRecording");
  panelGradeRecording_->hide();
  panelGradeOptions_ = new QWidget(panelMoreSearchOptions_);
  named(panelGradeOptions_, "panelGradeOptions");
  panelGradeOptions_->hide();
  btnRunTest_ = new QPushButton(panelMoreSearchOptions_);
  named(btnRunTest_, "btnRunTest");
  btnRunTest_->hide();
  // Starts folded, in step with the down arrow set on the button above.
  panelMoreSearchOptions_->hide();
  column->addWidget(panelMoreSearchOptions_);
  column->addStretch(1);
  // Done after the column has its widgets and layouts.
  scroll->SetColumn(box_);
  // isHidden tells whether the panel itself was hidden. A test for not visible would also be true
  // while the whole page is out of sight.
  connect(btnMoreSearchOptions_, &QToolButton::clicked, this,
          [this] { ShowMoreOptions(panelMoreSearchOptions_->isHidden()); });

  // The line box is left out because it governs several widgets, which LineBoxClicked handles. The
  // array size must be kept equal to the number of rows.
  const std::array<std::pair<QCheckBox*, QWidget*>, 9> pairs{{
      {checkByCallerID_, editCallerID_},
      {checkByDialed_, editDialed_},
      {checkByAgent_, editAgent_},
      {checkBySessionID_, editSessionID_},
      {checkByNote_, editNote_},
      {checkLongerThan_, spinLongerThan_},
      {checkShorterThan_, spinShorterThan_},
      {checkRingLargerThan_, spinRingLargerThan_},
      {checkRingSmallerThan_, spinRingSmallerThan_},
  }};
  for (const auto& [box, field] : pairs) {
    // The boxes start unticked, so the fields start disabled; from then on each box's toggled
    // signal carries the new state straight to its field.
    field->setEnabled(false);
    connect(box, &QCheckBox::toggled, field, &QWidget::setEnabled);
  }

  btnSearch_ = new QPushButton(QStringLiteral("查询"), this);
  named(btnSearch_, "btnSearch");
  btnSearch_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  root->addWidget(btnSearch_);
  // No signal has come from the line box yet, so the department box and the enabled states are set
  // by hand here.
  ApplyLineGeometry();
  LineBoxClicked();
}

// Reads the widgets as they stand and changes nothing. The line filter's mode is the caller's
// argument; the panel's own mode_ is not consulted.
core::records::SearchConditions SearchConditionsPanel::Conditions(LineFilterMode mode) const {
  core::records::SearchConditions c;
  // Read even while a preset keeps these fields disabled, since ApplyPreset writes its period into
  // them.
  c.period.from = Moment(DTDateFrom_, DTTimeFrom_);
  c.period.to = Moment(DTDateTo_, DTTimeTo_);
  c.caller = TextIf(checkByCallerID_, editCallerID_);
  c.dialled = TextIf(checkByDialed_, editDialed_);
  c.agent = TextIf(checkByAgent_, editAgent_);
  c.session = TextIf(checkBySessionID_, editSessionID_);
  c.note = TextIf(checkByNote_, editNote_);
  c.incoming = checkByIn_->isChecked();
  c.outgoing = checkByOut_->isChecked();
  c.missed = checkByNoanswer_->isChecked();
  c.longer_than_seconds = ValueIf(checkLongerThan_, spinLongerThan_);
  c.shorter_than_seconds = ValueIf(checkShorterThan_, spinShorterThan_);
  c.rings_at_least = ValueIf(checkRingLargerThan_, spinRingLargerThan_);
  c.rings_at_most = ValueIf(checkRingSmallerThan_, spinRingSmallerThan_);
  c.line_filter.enabled = checkByLineAgent_->isChecked();
  c.line_filter.mode = mode;
  // The whole list goes along in its shown order, unticked lines included, and also when the
  // filter is off; the flag beside each text tells which are ticked.
  for (int i = 0; i < listAgentLine_->count(); ++i) {
    const QListWidgetItem* item = listAgentLine_->item(i);
    c.line_filter.items.push_back({ToUtf8(item->text()), item->checkState() == Qt::Checked});
  }
  return c;
}

// Names the preset on the button, writes its period into the four fields and locks them. The
// caller supplies the day, so the result does not depend on the clock.
void SearchConditionsPanel::ApplyPreset(DatePreset preset, std::chrono::year_month_day today) {
  for (const PresetItem& item : kPresetItems)
    if (item.preset == preset) ShowPeriodItem(findChild<QAction*>(QLatin1String(item.name)));
  // One call gives both ends of the period, so they are worked out from the same day.
  const core::records::SearchPeriod period = core::records::PresetPeriod(preset, today);
  DTDateFrom_->setDate(ToQDate(period.from.date));
  DTTimeFrom_->setTime(ToQTime(period.from.time));
  DTDateTo_->setDate(ToQDate(period.to.date));
  DTTimeTo_->setTime(ToQTime(period.to.time));
  // Locked fields keep the shown period equal to the preset named on the button.
  EnableDateFields(false);
}

// The item must not be null. It is remembered so that a later change of its text, as with a new
// language, reaches the button.
void SearchConditionsPanel::ShowPeriodItem(QAction* item) {
  shown_period_ = item;
  TimeButton_->setText(item->text());
}

// Opens the fields for editing and leaves their values alone, so the last preset's period is the
// starting point.
void SearchConditionsPanel::ApplyCustom() {
  ShowPeriodItem(findChild<QAction*>(QStringLiteral("NodeCustom")));
  EnableDateFields(true);
}

void SearchConditionsPanel::EnableDateFields(bool enable) {
  for (QWidget* field :
       std::initializer_list<QWidget*>{DTDateFrom_, DTTimeFrom_, DTDateTo_, DTTimeTo_})
    field->setEnabled(enable);
}

// Takes the line, text, length and ring conditions out of the search. The texts and numbers stay
// in their fields, and the directions and the period are not touched.
void SearchConditionsPanel::UncheckAll() {
  for (QCheckBox* box : {checkByLineAgent_, checkByCallerID_, checkByDialed_, checkByNote_,
                         checkByAgent_, checkBySessionID_, checkLongerThan_, checkShorterThan_,
                         checkRingLargerThan_, checkRingSmallerThan_})
    box->setChecked(false);
  // If the line box was already unticked, no toggled signal came, so its widgets are updated
  // directly.
  LineBoxClicked();
}

// Gives the menu item that stands for a mode. The channel item is the fallback, reached by its own
// case and by a value outside the enumerators.
QAction* SearchConditionsPanel::ModeItem(LineFilterMode mode) const {
  switch (mode) {
    case LineFilterMode::kLineName:
      return NodeByLineName_;
    case LineFilterMode::kAgentName:
      return NodeByAgentName_;
    case LineFilterMode::kChannel:
      break;
  }
  return NodeByChannel_;
}

// Swaps the list to another kind of line. The tick on the line box is kept; only its caption
// changes.
void SearchConditionsPanel::SetLineList(LineFilterMode mode, const QString& caption,
                                        const QStringList& items) {
  // Must be set before ApplyLineGeometry, which decides from it whether the departments show.
  mode_ = mode;
  checkByLineAgent_->setText(caption);
  SetLineItems(items);
  ApplyLineGeometry();
  LineBoxClicked();
}

// Replaces the list, with every new line ticked; earlier ticks are lost, even for a text that
// appears again.
void SearchConditionsPanel::SetLineItems(const QStringList& items) {
  listAgentLine_->clear();
  for (const QString& text : items) {
    // Constructing the item with the list as its parent also appends it, and the list then owns
    // it.
    auto* item = new QListWidgetItem(text, listAgentLine_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Checked);
  }
}

// names and ids must match row for row, as the ID of a department is found by the index of its
// name.
void SearchConditionsPanel::SetDepartments(const QStringList& names, const QList<long long>& ids) {
  // Clearing and refilling would emit index changes for half-filled lists; the name box stays
  // silent until this function returns.
  const QSignalBlocker blocker(comboDepartName_);
  comboDepartName_->clear();
  comboDepartID_->clear();
  comboDepartName_->addItems(names);
  for (long long id : ids)
    comboDepartID_->addItem(QString::number(id));
  // Picks the first department, or none when there are no names.
  comboDepartName_->setCurrentIndex(names.isEmpty() ? -1 : 0);
  FitComboToItems(*comboDepartName_);
}

// The ID beside the chosen name, for example 17 when that row holds the text 17. With no choice
// the index is -1, the text is empty, the conversion fails and the result is -1.
long long SearchConditionsPanel::SelectedDepartment() const {
  bool ok = false;
  const long long id = comboDepartID_->itemText(comboDepartName_->currentIndex()).toLongLong(&ok);
  return ok ? id : -1;
}

// Departments only narrow a list of agents, so the box shows in the agent name mode and in no
// other.
void SearchConditionsPanel::ApplyLineGeometry() {
  comboDepartName_->setVisible(mode_ == LineFilterMode::kAgentName);
}

// Enables the mode button, the list and the department box together with the line box. Lines keep
// their ticks while disabled.
void SearchConditionsPanel::LineBoxClicked() {
  const bool on = checkByLineAgent_->isChecked();
  for (QWidget* w :
       std::initializer_list<QWidget*>{btnChanLineMode_, listAgentLine_, comboDepartName_})
    w->setEnabled(on);
  if (on) ApplyLineGeometry();
}

// Sets every line alike; the list's own context menu calls this for both of its items.
void SearchConditionsPanel::SetAllLineItems(bool checked) {
  for (int i = 0; i < listAgentLine_->count(); ++i)
    listAgentLine_->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// check must really be a QCheckBox, because the cast is not verified at run time.
void SearchConditionsPanel::PlaceField(QWidget* check, QWidget* edit, bool shown) {
  // Unticked before it disappears, so that a condition nobody can see does not narrow the search.
  // Through the toggled signal this also disables the field.
  if (!shown) static_cast<QCheckBox*>(check)->setChecked(false);
  check->setVisible(shown);
  edit->setVisible(shown);
}

// Shows the conditions whose columns are shown, asking the callback by column name. A condition
// that returns later comes back unticked.
void SearchConditionsPanel::ArrangeOptions(const std::function<bool(std::string_view)>& shown) {
  namespace mon = core::mon_column;
  PlaceField(checkByCallerID_, editCallerID_, shown(mon::kCallerID));
  PlaceField(checkByDialed_, editDialed_, shown(mon::kDtmf));
  // Either agent column is enough to keep the agent condition.
  PlaceField(checkByAgent_, editAgent_, shown(mon::kAgentID) || shown(mon::kAgentName));
  // The call number and the note do not depend on a column, so they are always offered.
  PlaceField(checkBySessionID_, editSessionID_, true);
  PlaceField(checkByNote_, editNote_, true);
  if (!shown(mon::kCallerID))
    for (QCheckBox* box : {checkByIn_, checkByOut_, checkByNoanswer_})
      box->setChecked(false);
  // The directions go with the caller column, and the loop above has already unticked them when
  // that column is hidden.
  groupDirection_->setVisible(shown(mon::kCallerID));
  btnMoreSearchOptions_->setVisible(shown(mon::kRings));
  // Folding the panel also unticks the ring conditions, which could otherwise stay active behind a
  // hidden button.
  if (!shown(mon::kRings)) ShowMoreOptions(false);
}

// Opens or folds the ring options and turns the arrow to match. Folding drops the conditions
// inside, so only an open panel can add them to a search.
void SearchConditionsPanel::ShowMoreOptions(bool show) {
  panelMoreSearchOptions_->setVisible(show);
  btnMoreSearchOptions_->setIcon(
      style()->standardIcon(show ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
  if (show) {
    // The panel opens at the bottom of the column, possibly below the visible part, so it is
    // scrolled into view.
    scroll_->ensureWidgetVisible(panelMoreSearchOptions_);
    return;
  }
  // The numbers stay in the spin boxes for the next time the panel opens; only the ticks go.
  checkRingLargerThan_->setChecked(false);
  checkRingSmallerThan_->setChecked(false);
}

}  // namespace kelvane::desktop
