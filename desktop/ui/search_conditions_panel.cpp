#include "search_conditions_panel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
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

#include "core/config/column_sets.h"
#include "date_presets_ui.h"
#include "qt_text.h"

namespace kelvane::desktop {
namespace {

using core::records::DatePreset;
using core::records::LineFilterMode;

constexpr int kLeft = 8;
constexpr int kFieldWidth = 195;
constexpr int kOptionsTop = 288;
constexpr int kFieldPair = 48;
constexpr int kDirectionHeight = 60;
constexpr int kMoreOptionsHeight = 80;
constexpr int kMoreOptionsScroll = 500;
constexpr int kMaxSeconds = 36000;

core::records::SearchMoment Moment(const QDateEdit* date, const QTimeEdit* time) {
  return {ToDay(date->date()), std::chrono::seconds(QTime(0, 0).secsTo(time->time()))};
}

std::optional<std::string> TextIf(const QCheckBox* box, const QLineEdit* edit) {
  if (!box->isChecked()) return std::nullopt;
  return ToUtf8(edit->text().trimmed());
}

std::optional<int> ValueIf(const QCheckBox* box, const QSpinBox* spin) {
  if (!box->isChecked()) return std::nullopt;
  return spin->value();
}

}  // namespace

SearchConditionsPanel::SearchConditionsPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("panelParam"));
  CreateComponents();
}

void SearchConditionsPanel::CreateComponents() {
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

  scroll_ = new QScrollArea(this);
  named(scroll_, "ScrollBox1");
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box_ = new QWidget;
  box_->setObjectName(QStringLiteral("ScrollBoxContents"));
  box_->resize(kFieldWidth + 2 * kLeft, 700);
  scroll_->setWidget(box_);
  scroll_->setWidgetResizable(false);
  root->addWidget(scroll_, 1);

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
  const auto spin = [&named](QWidget* parent, const char* name) {
    auto* s = new QSpinBox(parent);
    named(s, name);
    s->setRange(0, kMaxSeconds);
    return s;
  };

  checkByLineAgent_ = check("checkByLineAgent", QStringLiteral("根据通道号查询"));
  checkByLineAgent_->setGeometry(kLeft, 0, 150, 22);
  btnChanLineMode_ = new QToolButton(box_);
  named(btnChanLineMode_, "btnChanLineMode");
  btnChanLineMode_->setPopupMode(QToolButton::InstantPopup);
  btnChanLineMode_->setText(QStringLiteral("..."));
  btnChanLineMode_->setGeometry(kLeft + kFieldWidth - 40, 0, 40, 22);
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
  comboDepartName_->setGeometry(kLeft, 24, kFieldWidth, 22);
  comboDepartID_ = new QComboBox(box_);
  named(comboDepartID_, "comboDepartID");
  comboDepartID_->hide();
  listAgentLine_ = new QListWidget(box_);
  named(listAgentLine_, "listAgentLine");
  listAgentLine_->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupMenuLineList_ = new QMenu(this);
  named(PopupMenuLineList_, "PopupMenuLineList");
  QAction* all = PopupMenuLineList_->addAction(QStringLiteral("全选"));
  named(all, "NodeCheckAll");
  QAction* none = PopupMenuLineList_->addAction(QStringLiteral("全不选"));
  named(none, "NodeUncheckAll");
  connect(all, &QAction::triggered, this, [this] { SetAllLineItems(true); });
  connect(none, &QAction::triggered, this, [this] { SetAllLineItems(false); });
  connect(listAgentLine_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PopupMenuLineList_->popup(listAgentLine_->viewport()->mapToGlobal(at));
  });
  connect(checkByLineAgent_, &QCheckBox::toggled, this, [this] { LineBoxClicked(); });

  TimeButton_ = new QToolButton(box_);
  named(TimeButton_, "TimeButton");
  TimeButton_->setText(QStringLiteral("选择日期和时间"));
  TimeButton_->setPopupMode(QToolButton::InstantPopup);
  TimeButton_->setGeometry(kLeft, 158, kFieldWidth, 24);
  PopupMenuSelDate_ = new QMenu(this);
  named(PopupMenuSelDate_, "PopupMenuSelDate");
  for (const PresetItem& item : kPresetItems) {
    QAction* action = PopupMenuSelDate_->addAction(QString::fromUtf8(item.caption));
    named(action, item.name);
    connect(action, &QAction::triggered, this,
            [this, preset = item.preset] { ApplyPreset(preset, ToDay(QDate::currentDate())); });
  }
  QAction* custom = PopupMenuSelDate_->addAction(QStringLiteral("自定义时间"));
  named(custom, "NodeCustom");
  connect(custom, &QAction::triggered, this, [this] { ApplyCustom(); });
  TimeButton_->setMenu(PopupMenuSelDate_);
  const auto date = [this, &named](const char* name, int y) {
    auto* d = new QDateEdit(box_);
    named(d, name);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    d->setGeometry(kLeft, y, 110, 22);
    return d;
  };
  const auto time = [this, &named](const char* name, int y) {
    auto* t = new QTimeEdit(box_);
    named(t, name);
    t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    t->setGeometry(kLeft + 114, y, kFieldWidth - 114, 22);
    return t;
  };
  DTDateFrom_ = date("DTDateFrom", 190);
  DTTimeFrom_ = time("DTTimeFrom", 190);
  DTDateTo_ = date("DTDateTo", 218);
  DTTimeTo_ = time("DTTimeTo", 218);

  checkByCallerID_ = check("checkByCallerID", QStringLiteral("主叫号码"));
  editCallerID_ = edit("editCallerID");
  checkByDialed_ = check("checkByDialed", QStringLiteral("按键码"));
  editDialed_ = edit("editDialed");
  checkByAgent_ = check("checkByAgent", QStringLiteral("座席名称"));
  editAgent_ = edit("editAgent");
  checkBySessionID_ = check("checkBySessionID", QStringLiteral("呼叫序号"));
  editSessionID_ = edit("editSessionID");
  checkByNote_ = check("checkByNote", QStringLiteral("备注"));
  editNote_ = edit("editNote");
  groupDirection_ = new QGroupBox(QStringLiteral("呼叫方向"), box_);
  named(groupDirection_, "groupDirection");
  checkByIn_ = new QCheckBox(QStringLiteral("呼入"), groupDirection_);
  named(checkByIn_, "checkByIn");
  checkByIn_->setGeometry(6, 22, 60, 20);
  checkByOut_ = new QCheckBox(QStringLiteral("呼出"), groupDirection_);
  named(checkByOut_, "checkByOut");
  checkByOut_->setGeometry(68, 22, 60, 20);
  checkByNoanswer_ = new QCheckBox(QStringLiteral("未接"), groupDirection_);
  named(checkByNoanswer_, "checkByNoanswer");
  checkByNoanswer_->setGeometry(130, 22, 60, 20);
  checkLongerThan_ = check("checkLongerThan", QStringLiteral("时长大于(秒)"));
  spinLongerThan_ = spin(box_, "spinLongerThan");
  checkShorterThan_ = check("checkShorterThan", QStringLiteral("时长小于(秒)"));
  spinShorterThan_ = spin(box_, "spinShorterThan");

  btnMoreSearchOptions_ = new QToolButton(box_);
  named(btnMoreSearchOptions_, "btnMoreSearchOptions");
  btnMoreSearchOptions_->setText(QStringLiteral("更多选项"));
  btnMoreSearchOptions_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btnMoreSearchOptions_->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  panelMoreSearchOptions_ = new QWidget(box_);
  named(panelMoreSearchOptions_, "panelMoreSearchOptions");
  panelMoreSearchOptions_->resize(kFieldWidth, kMoreOptionsHeight);
  checkRingLargerThan_ = new QCheckBox(QStringLiteral("振铃次数大于"), panelMoreSearchOptions_);
  named(checkRingLargerThan_, "checkRingLargerThan");
  checkRingLargerThan_->setGeometry(0, 6, 120, 22);
  spinRingLargerThan_ = spin(panelMoreSearchOptions_, "spinRingLargerThan");
  spinRingLargerThan_->setGeometry(124, 4, kFieldWidth - 124, 22);
  checkRingSmallerThan_ = new QCheckBox(QStringLiteral("振铃次数小于"), panelMoreSearchOptions_);
  named(checkRingSmallerThan_, "checkRingSmallerThan");
  checkRingSmallerThan_->setGeometry(0, 34, 120, 22);
  spinRingSmallerThan_ = spin(panelMoreSearchOptions_, "spinRingSmallerThan");
  spinRingSmallerThan_->setGeometry(124, 32, kFieldWidth - 124, 22);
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
  panelMoreSearchOptions_->hide();
  connect(btnMoreSearchOptions_, &QToolButton::clicked, this,
          [this] { ShowMoreOptions(panelMoreSearchOptions_->isHidden()); });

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
    field->setEnabled(false);
    connect(box, &QCheckBox::toggled, field, &QWidget::setEnabled);
  }

  btnSearch_ = new QPushButton(QStringLiteral("查询"), this);
  named(btnSearch_, "btnSearch");
  btnSearch_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  root->addWidget(btnSearch_);
  setFixedWidth(kFieldWidth + 2 * kLeft + 26);
  ApplyLineGeometry();
  LineBoxClicked();
}

core::records::SearchConditions SearchConditionsPanel::Conditions(LineFilterMode mode) const {
  core::records::SearchConditions c;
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
  for (int i = 0; i < listAgentLine_->count(); ++i) {
    const QListWidgetItem* item = listAgentLine_->item(i);
    c.line_filter.items.push_back({ToUtf8(item->text()), item->checkState() == Qt::Checked});
  }
  return c;
}

void SearchConditionsPanel::ApplyPreset(DatePreset preset, std::chrono::year_month_day today) {
  for (const PresetItem& item : kPresetItems)
    if (item.preset == preset)
      TimeButton_->setText(findChild<QAction*>(QLatin1String(item.name))->text());
  const core::records::SearchPeriod period = core::records::PresetPeriod(preset, today);
  DTDateFrom_->setDate(ToQDate(period.from.date));
  DTTimeFrom_->setTime(ToQTime(period.from.time));
  DTDateTo_->setDate(ToQDate(period.to.date));
  DTTimeTo_->setTime(ToQTime(period.to.time));
  EnableDateFields(false);
}

void SearchConditionsPanel::ApplyCustom() {
  TimeButton_->setText(findChild<QAction*>(QStringLiteral("NodeCustom"))->text());
  EnableDateFields(true);
}

void SearchConditionsPanel::EnableDateFields(bool enable) {
  for (QWidget* field :
       std::initializer_list<QWidget*>{DTDateFrom_, DTTimeFrom_, DTDateTo_, DTTimeTo_})
    field->setEnabled(enable);
}

void SearchConditionsPanel::UncheckAll() {
  for (QCheckBox* box : {checkByLineAgent_, checkByCallerID_, checkByDialed_, checkByNote_,
                         checkByAgent_, checkBySessionID_, checkLongerThan_, checkShorterThan_,
                         checkRingLargerThan_, checkRingSmallerThan_})
    box->setChecked(false);
  LineBoxClicked();
}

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

void SearchConditionsPanel::SetLineList(LineFilterMode mode, const QString& caption,
                                        const QStringList& items) {
  mode_ = mode;
  checkByLineAgent_->setText(caption);
  SetLineItems(items);
  ApplyLineGeometry();
  LineBoxClicked();
}

void SearchConditionsPanel::SetLineItems(const QStringList& items) {
  listAgentLine_->clear();
  for (const QString& text : items) {
    auto* item = new QListWidgetItem(text, listAgentLine_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Checked);
  }
}

void SearchConditionsPanel::SetDepartments(const QStringList& names, const QList<long long>& ids) {
  const QSignalBlocker blocker(comboDepartName_);
  comboDepartName_->clear();
  comboDepartID_->clear();
  comboDepartName_->addItems(names);
  for (long long id : ids)
    comboDepartID_->addItem(QString::number(id));
  comboDepartName_->setCurrentIndex(names.isEmpty() ? -1 : 0);
}

long long SearchConditionsPanel::SelectedDepartment() const {
  bool ok = false;
  const long long id = comboDepartID_->itemText(comboDepartName_->currentIndex()).toLongLong(&ok);
  return ok ? id : -1;
}

void SearchConditionsPanel::ApplyLineGeometry() {
  const bool agents = mode_ == LineFilterMode::kAgentName;
  comboDepartName_->setVisible(agents);
  if (agents)
    listAgentLine_->setGeometry(kLeft, 48, kFieldWidth, 105);
  else
    listAgentLine_->setGeometry(kLeft, 24, kFieldWidth, 124);
}

void SearchConditionsPanel::LineBoxClicked() {
  const bool on = checkByLineAgent_->isChecked();
  for (QWidget* w :
       std::initializer_list<QWidget*>{btnChanLineMode_, listAgentLine_, comboDepartName_})
    w->setEnabled(on);
  if (on) ApplyLineGeometry();
}

void SearchConditionsPanel::SetAllLineItems(bool checked) {
  for (int i = 0; i < listAgentLine_->count(); ++i)
    listAgentLine_->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void SearchConditionsPanel::PlaceField(QWidget* check, QWidget* edit, bool shown, int& y) {
  if (!shown) {
    static_cast<QCheckBox*>(check)->setChecked(false);
    check->hide();
    edit->hide();
    return;
  }
  check->setGeometry(kLeft, y, kFieldWidth, 20);
  edit->setGeometry(kLeft, y + 22, kFieldWidth, 22);
  check->show();
  edit->show();
  y += kFieldPair;
}

void SearchConditionsPanel::ArrangeOptions(const std::function<bool(std::string_view)>& shown) {
  namespace mon = core::mon_column;
  int y = kOptionsTop;
  PlaceField(checkByCallerID_, editCallerID_, shown(mon::kCallerID), y);
  PlaceField(checkByDialed_, editDialed_, shown(mon::kDtmf), y);
  PlaceField(checkByAgent_, editAgent_, shown(mon::kAgentID) || shown(mon::kAgentName), y);
  PlaceField(checkBySessionID_, editSessionID_, true, y);
  PlaceField(checkByNote_, editNote_, true, y);
  if (shown(mon::kCallerID)) {
    groupDirection_->setGeometry(kLeft, y, kFieldWidth, kDirectionHeight - 6);
    groupDirection_->show();
    y += kDirectionHeight;
  } else {
    for (QCheckBox* box : {checkByIn_, checkByOut_, checkByNoanswer_})
      box->setChecked(false);
    groupDirection_->hide();
  }
  checkLongerThan_->setGeometry(kLeft, y + 10, 110, 20);
  spinLongerThan_->setGeometry(kLeft + 114, y + 7, kFieldWidth - 114, 22);
  checkShorterThan_->setGeometry(kLeft, y + 35, 110, 20);
  spinShorterThan_->setGeometry(kLeft + 114, y + 32, kFieldWidth - 114, 22);
  if (shown(mon::kRings)) {
    btnMoreSearchOptions_->setGeometry(kLeft, y + 70, kFieldWidth, 22);
    panelMoreSearchOptions_->move(kLeft, y + 95);
    btnMoreSearchOptions_->show();
  } else {
    btnMoreSearchOptions_->hide();
    ShowMoreOptions(false);
  }
  box_->resize(box_->width(), y + 95 + kMoreOptionsHeight + 10);
}

void SearchConditionsPanel::ShowMoreOptions(bool show) {
  panelMoreSearchOptions_->setVisible(show);
  btnMoreSearchOptions_->setIcon(
      style()->standardIcon(show ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
  if (show) {
    scroll_->verticalScrollBar()->setValue(kMoreOptionsScroll);
    return;
  }
  checkRingLargerThan_->setChecked(false);
  checkRingSmallerThan_->setChecked(false);
}

}  // namespace kelvane::desktop
