/*
 * Counts calls per channel or per agent for a chosen period, and optionally for the current month,
 * and shows the figures in a table that can be saved as CSV. RunStatistics turns the checked
 * objects and filters into queries and passes them to a background count, which fills a shared
 * Figures object. When the count is done, that object becomes figures_ and CountDone either shows
 * its rows or drops them. Changing the visible columns redraws from figures_ without a new count.
 * CreateComponents builds the widgets, and InitFrame must then load the settings into them before
 * the page is used.
 */
#include "simple_stat_frame.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>
#include <mutex>

#include "background_count.h"
#include "core/config/home_folder.h"
#include "core/config/message_texts.h"
#include "core/config/text_format.h"
#include "core/config/time_texts.h"
#include "core/db/agent_table.h"
#include "core/db/call_log_db.h"
#include "core/db/department_table.h"
#include "core/recorder/recorder.h"
#include "core/records/date_presets.h"
#include "core/state/core_state.h"
#include "fit_to_texts.h"
#include "param_panel.h"
#include "period_picker.h"
#include "qt_text.h"

namespace kelvane::desktop {
namespace {

using core::TextId;
using core::records::StatCountOutcome;
using core::records::TStatRes;

// Upper limit of both duration filters in seconds, which is 10 hours.
constexpr int kMaxSeconds = 36000;

// The figure columns in their order, with their view flags.
enum Figure { kCalls, kInbound, kOutbound, kMissed, kRecLen, kRecLenAverage, kFigureCount };
// Ties a menu entry to the setting that stores it. The member pointer lets InitFrame read and
// ToggleView write the flag by position, without a case for each one.
struct ViewItem {
  const char* name;
  const char* caption;
  bool core::SimpleStatSection::*flag;
};
// The first six entries must keep the order of Figure, because the same index selects the menu
// action, the figure and its column. The seventh is no figure of its own: it repeats the visible
// figure columns for the month.
constexpr std::array<ViewItem, 7> kViewItems{{
    {"NodeCallsSum", "呼叫总数", &core::SimpleStatSection::ViewCallsSum},
    {"NodeInboundSum", "呼入总数", &core::SimpleStatSection::ViewInboundSum},
    {"NodeOutboundSum", "呼出总数", &core::SimpleStatSection::ViewOutboundSum},
    {"NodeMissedSum", "未接总数", &core::SimpleStatSection::ViewMissedSum},
    {"NodeRecLenSum", "录音总时长", &core::SimpleStatSection::ViewRecLenSum},
    {"NodeRecLenAverage", "平均录音时长", &core::SimpleStatSection::ViewRecLenAverage},
    {"NodeThisMonthSum", "本月累计", &core::SimpleStatSection::ViewThisMonthSum},
}};
constexpr int kThisMonthItem = 6;

// Counts become plain numbers and the two recording lengths become duration texts. A figure
// outside the enum gives an empty cell.
QString FigureText(const TStatRes& row, int figure, const core::MessageTexts& texts) {
  switch (figure) {
    case kCalls:
      return QString::number(row.Calls);
    case kInbound:
      return QString::number(row.Inbound);
    case kOutbound:
      return QString::number(row.Outbound);
    case kMissed:
      return QString::number(row.Missed);
    case kRecLen:
      return ToQString(core::SecondsToDurationText(row.TotalSeconds, texts));
    case kRecLenAverage:
      return ToQString(core::SecondsToDurationText(row.AverageSeconds, texts));
  }
  return {};
}

}  // namespace

// What a count hands back to the page: its rows for the period and the month.
struct TSimpleStatFrame::Figures {
  std::vector<QString> objects;  // the shown object texts
  // AddFigureRows indexes both row vectors with the position in objects, so they must keep its
  // length and order.
  std::vector<TStatRes> period;
  std::vector<TStatRes> month;
  // Whether the month was asked for when the count began. The menu can change afterwards, so the
  // display checks this as well as the menu.
  bool with_month = false;
  StatCountOutcome outcome;  // the period's, or the month's when that failed
};

TSimpleStatFrame::TSimpleStatFrame(core::Recorder& recorder, QWidget* parent)
    : MainPage(parent), recorder_(recorder), state_(recorder.State()) {
  setObjectName(QStringLiteral("TSimpleStatFrame"));
  // Has to exist before CreateComponents, which connects to its progress signal.
  count_ = new BackgroundCount(this);
  CreateComponents();
}

TSimpleStatFrame::~TSimpleStatFrame() = default;

void TSimpleStatFrame::CreateComponents() {
  auto* layout = new QHBoxLayout(this);
  const ParamPanel panel = MakeParamPanel(this);
  panelParam_ = panel.panel;
  btnClosePanelParam_ = panel.close;
  QVBoxLayout* param = panel.layout;
  AddObjectList(panel, labelAgentLine_, listAgentLine_);
  period_ = AddPeriodPicker(panel);
  // Makes a check box that enables its own text field, and stores both through the reference
  // parameters. The field follows later toggles only, so InitFrame sets the initial disabled
  // state.
  const auto text_filter = [&](QCheckBox*& box, const char* box_name, const char* caption,
                               QLineEdit*& edit, const char* edit_name) {
    box = new QCheckBox(QString::fromUtf8(caption), panelParam_);
    box->setObjectName(QLatin1String(box_name));
    edit = new QLineEdit(panelParam_);
    edit->setObjectName(QLatin1String(edit_name));
    connect(box, &QCheckBox::toggled, edit, &QWidget::setEnabled);
    param->addWidget(box);
    param->addWidget(edit);
  };
  text_filter(checkByCallerID_, "checkByCallerID", "主叫号码", editCallerID_, "editCallerID");
  text_filter(checkByDialed_, "checkByDialed", "被叫号码", editDialed_, "editDialed");
  text_filter(checkByAgent_, "checkByAgent", "座席名称", editAgent_, "editAgent");
  text_filter(checkByNote_, "checkByNote", "备注", editNote_, "editNote");
  const auto direction = [&](const char* name, const char* caption) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), panelParam_);
    box->setObjectName(QLatin1String(name));
    param->addWidget(box);
    return box;
  };
  checkByIn_ = direction("checkByIn", "呼入");
  checkByOut_ = direction("checkByOut", "呼出");
  checkByNoanswer_ = direction("checkByNoanswer", "未接");
  const auto seconds = [&](QCheckBox*& box, const char* box_name, const char* caption,
                           QSpinBox*& spin, const char* spin_name) {
    box = new QCheckBox(QString::fromUtf8(caption), panelParam_);
    box->setObjectName(QLatin1String(box_name));
    spin = new QSpinBox(panelParam_);
    spin->setObjectName(QLatin1String(spin_name));
    spin->setRange(0, kMaxSeconds);
    connect(box, &QCheckBox::toggled, spin, &QWidget::setEnabled);
    param->addWidget(box);
    param->addWidget(spin);
  };
  seconds(checkLongerThan_, "checkLongerThan", "长于(秒)", spinLongerThan_, "spinLongerThan");
  seconds(checkShorterThan_, "checkShorterThan", "短于(秒)", spinShorterThan_, "spinShorterThan");
  layout->addWidget(panelParam_);

  auto* result = new QWidget(this);
  result->setObjectName(QStringLiteral("panelResult"));
  auto* column = new QVBoxLayout(result);
  auto* bar = new QHBoxLayout;
  btnSearchParams_ = new QToolButton(result);
  btnSearchParams_->setObjectName(QStringLiteral("btnSearchParams"));
  btnSearchParams_->setText(QStringLiteral("统计条件"));
  comboObjectBy_ = new QComboBox(result);
  comboObjectBy_->setObjectName(QStringLiteral("comboObjectBy"));
  comboObjectBy_->addItems({QStringLiteral("通道"), QStringLiteral("座席")});
  comboDepartName_ = new QComboBox(result);
  comboDepartName_->setObjectName(QStringLiteral("comboDepartName"));
  // A hidden list running parallel to comboDepartName_: the entry at an index holds the department
  // ID for the name at the same index. FillDepartments must add to both together.
  comboDepartID_ = new QComboBox(result);
  comboDepartID_->setObjectName(QStringLiteral("comboDepartID"));
  comboDepartID_->hide();
  btnViewParams_ = new QToolButton(result);
  btnViewParams_->setObjectName(QStringLiteral("btnViewParams"));
  btnViewParams_->setText(QStringLiteral("显示项目"));
  btnViewParams_->setPopupMode(QToolButton::InstantPopup);
  PopupMenuViewParams_ = new QMenu(this);
  PopupMenuViewParams_->setObjectName(QStringLiteral("PopupMenuViewParams"));
  for (const ViewItem& item : kViewItems) {
    QAction* action = PopupMenuViewParams_->addAction(QString::fromUtf8(item.caption));
    action->setObjectName(QLatin1String(item.name));
    action->setCheckable(true);
    // triggered fires for a user's choice but not for setChecked(), so loading the flags in
    // InitFrame does not write them back to the settings.
    connect(action, &QAction::triggered, this, [this, action] { ToggleView(action); });
    view_items_.push_back(action);
  }
  btnViewParams_->setMenu(PopupMenuViewParams_);
  btnSimpleStat_ = new QPushButton(QStringLiteral("统计"), result);
  btnSimpleStat_->setObjectName(QStringLiteral("btnSimpleStat"));
  btnSave_ = new QPushButton(QStringLiteral("保存"), result);
  btnSave_->setObjectName(QStringLiteral("btnSave"));
  for (QWidget* w :
       std::initializer_list<QWidget*>{btnSearchParams_, comboObjectBy_, comboDepartName_,
                                       btnViewParams_, btnSimpleStat_, btnSave_})
    bar->addWidget(w);
  bar->addStretch(1);
  column->addLayout(bar);
  lvStat_ = new QTreeWidget(result);
  lvStat_->setObjectName(QStringLiteral("lvStat"));
  lvStat_->setRootIsDecorated(false);
  column->addWidget(lvStat_, 1);
  statusBarStatistic_ = new QStatusBar(result);
  statusBarStatistic_->setObjectName(QStringLiteral("statusBarStatistic"));
  statusBarStatistic_->setSizeGripEnabled(false);
  column->addWidget(statusBarStatistic_);
  layout->addWidget(result, 1);

  // The panel and the button that reopens it are shown in turn, so one of the two is always
  // reachable.
  connect(btnClosePanelParam_, &QToolButton::clicked, this, [this] {
    panelParam_->hide();
    btnSearchParams_->show();
  });
  connect(btnSearchParams_, &QToolButton::clicked, this, [this] {
    panelParam_->show();
    btnSearchParams_->hide();
  });
  // activated is not emitted when code sets the index, which is why InitFrame calls ObjectChanged
  // itself.
  connect(comboObjectBy_, &QComboBox::activated, this, [this] { ObjectChanged(); });
  connect(comboDepartName_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Clearing and refilling the combo box also changes its index. The flag and the check for -1
    // keep those changes from loading agents while the two lists are still out of step.
    if (filling_departments_ || index < 0) return;
    LoadAgentNames(comboDepartID_->itemText(index).toLongLong());
  });
  connect(btnSimpleStat_, &QPushButton::clicked, this, [this] { RunStatistics(); });
  connect(btnSave_, &QPushButton::clicked, this, [this] {
    // An empty table, or no file chooser set, makes the button do nothing.
    if (lvStat_->topLevelItemCount() == 0 || !ChooseSaveFile) return;
    const QString proposed =
        QStringLiteral("Stat_") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")) +
        QStringLiteral(".csv");
    const QString file = ChooseSaveFile(proposed);
    if (!file.isEmpty()) SaveCsv(file);
  });
  connect(count_, &BackgroundCount::progressed, this, [this](std::size_t rows) {
    // A progress report delivered when no count is running is dropped, so it cannot overwrite the
    // final message in the status bar.
    if (!count_->Running()) return;
    statusBarStatistic_->showMessage(ToQString(core::FormatText(
        (*state_.Texts.get())[TextId::SimStatisCounting], {static_cast<std::int64_t>(rows)})));
  });
}

// The captions and view flags are set before ObjectChanged at the end, because that call rebuilds
// the columns from them.
void TSimpleStatFrame::InitFrame() {
  caption_channel_ = Text(TextId::ReportChannel);
  caption_agent_ = Text(TextId::ReportAgent);
  caption_no_ = Text(TextId::SimStatisNo);
  caption_this_month_ = Text(TextId::SimStatisSumThisMonth);
  period_->ApplyPreset(core::records::DatePreset::kToday, LocalToday());
  for (QCheckBox* box : {checkByCallerID_, checkByDialed_, checkByAgent_, checkByNote_,
                         checkLongerThan_, checkShorterThan_})
    box->setChecked(false);
  // The boxes start unchecked, and setChecked(false) then emits no toggled signal, so the fields
  // have to be disabled directly.
  for (QWidget* field : std::initializer_list<QWidget*>{
           editCallerID_, editDialed_, editAgent_, editNote_, spinLongerThan_, spinShorterThan_})
    field->setEnabled(false);
  btnSearchParams_->hide();
  const core::SimpleStatSection params = state_.SystemSettings.get()->SimpleStat;
  for (std::size_t i = 0; i < kViewItems.size(); ++i)
    view_items_[i]->setChecked(params.*kViewItems[i].flag);
  // Any stored value other than 1 selects channels, and ObjectChanged then writes the resulting 0
  // or 1 back to the settings.
  comboObjectBy_->setCurrentIndex(params.ObjectBy == 1 ? 1 : 0);
  ObjectChanged();
}

// Only the first call has an effect: it makes the table one pixel wider.
void TSimpleStatFrame::ShowFrame() {
  if (!first_show_) return;
  first_show_ = false;
  lvStat_->resize(lvStat_->width() + 1, lvStat_->height());
}

void TSimpleStatFrame::TranslateCaptions(const core::TLanguageFile&) {
  caption_channel_ = Text(TextId::ReportChannel);
  caption_agent_ = Text(TextId::ReportAgent);
  caption_no_ = Text(TextId::SimStatisNo);
  caption_this_month_ = Text(TextId::SimStatisSumThisMonth);
  labelAgentLine_->setText(
      (comboObjectBy_->currentIndex() == 1 ? caption_agent_ : caption_channel_) +
      QStringLiteral(":"));
  // Redraws the header in the new language. Figures already counted stay, since RebuildColumns
  // puts their rows back through ShowRows.
  RebuildColumns();
}

void TSimpleStatFrame::ReleaseFrame() {
  count_->Stop();
}

// Rebuilds everything that depends on the kind of object: label, object list, department box and
// columns. The choice is then saved in the settings.
void TSimpleStatFrame::ObjectChanged() {
  labelAgentLine_->setText(comboObjectBy_->currentText() + QStringLiteral(":"));
  listAgentLine_->clear();
  const int object_by = comboObjectBy_->currentIndex() == 1 ? 1 : 0;
  comboDepartName_->setVisible(object_by == 1);
  if (object_by == 1) {
    FillDepartments();
    // FillDepartments mutes the combo box handler, so the agents are loaded here, with the ID of
    // its first entry, which stands for all departments.
    LoadAgentNames(-1);
  } else {
    const int count = state_.ChannelTable.ChannelCount.load();
    for (int c = 1; c <= count; ++c) {
      QString text = QString::number(c);
      // Channels are numbered from 1 for the user but from 0 in CopyChannel. Channel 3 is read
      // with index 2, and with the line name "Front" it is listed as "3 (Front)". Without a copy
      // or a name, the number stands alone.
      if (const auto channel = state_.CopyChannel(c - 1)) {
        const QString name = ToQString(channel->LinePro.LineName).trimmed();
        if (!name.isEmpty()) text += QStringLiteral(" (") + name + QStringLiteral(")");
      }
      auto* item = new QListWidgetItem(text, listAgentLine_);
      // The bare number is kept apart from the shown text, because RunStatistics uses it as the
      // key while the text becomes the row label.
      item->setData(Qt::UserRole, QString::number(c));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Checked);
    }
  }
  RebuildColumns();
  state_.SystemSettings.update(
      [object_by](core::Settings& s) { s.SimpleStat.ObjectBy = object_by; });
}

void TSimpleStatFrame::LoadAgentNames(long long depart_id) {
  const auto names =
      core::AgentNamesByName(state_.AppDir / core::kSystemFolder / "Agents.dat", depart_id);
  // The list is cleared only after a successful read, so a failure leaves its present entries
  // alone.
  if (!names) return;
  listAgentLine_->clear();
  for (const std::string& name : *names) {
    auto* item = new QListWidgetItem(ToQString(name), listAgentLine_);
    item->setData(Qt::UserRole, ToQString(name));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
}

// Starts both lists with the entry for all departments and ID -1. If the departments cannot be
// loaded, that entry is the only one and the page still works with it.
void TSimpleStatFrame::FillDepartments() {
  filling_departments_ = true;
  comboDepartName_->clear();
  comboDepartID_->clear();
  comboDepartName_->addItem(Text(TextId::CaptionAllDepartment));
  comboDepartID_->addItem(QStringLiteral("-1"));
  if (const auto departments =
          core::LoadDepartments(state_.AppDir / core::kSystemFolder / "Agents.dat")) {
    for (const core::Department& d : *departments) {
      comboDepartName_->addItem(ToQString(d.DepartmentName));
      comboDepartID_->addItem(QString::number(d.ID));
    }
  }
  comboDepartName_->setCurrentIndex(0);
  filling_departments_ = false;
}

void TSimpleStatFrame::RebuildColumns() {
  lvStat_->clear();
  // captions, widths and right describe the same columns and must grow together. AddFigureRows has
  // to build its cells in this order too: number, object, visible figures, then the same figures
  // for the month.
  QStringList captions{caption_no_,
                       comboObjectBy_->currentIndex() == 1 ? caption_agent_ : caption_channel_};
  std::vector<int> widths{50, 100};
  std::vector<bool> right{false, false};
  std::vector<QString> shown;
  for (int f = 0; f < kFigureCount; ++f) {
    if (!view_items_[static_cast<std::size_t>(f)]->isChecked()) continue;
    // The ampersand marks a keyboard shortcut in menu texts and would show up as a character in
    // the header.
    shown.push_back(view_items_[static_cast<std::size_t>(f)]->text().remove(QLatin1Char('&')));
    captions.push_back(shown.back());
    widths.push_back(f >= kRecLen ? 100 : 80);
    right.push_back(true);
  }
  // The month block doubles the figure columns. With calls and missed visible, the table has 2 + 2
  // columns without it and 2 + 2 + 2 with it.
  if (view_items_[kThisMonthItem]->isChecked()) {
    for (const QString& caption : shown) {
      captions.push_back(caption_this_month_ + QStringLiteral(" ") + caption);
      widths.push_back(150);
      right.push_back(true);
    }
  }
  lvStat_->setColumnCount(static_cast<int>(captions.size()));
  lvStat_->setHeaderLabels(captions);
  for (int c = 0; c < static_cast<int>(captions.size()); ++c) {
    lvStat_->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
    lvStat_->headerItem()->setTextAlignment(c, right[static_cast<std::size_t>(c)]
                                                   ? Qt::AlignRight | Qt::AlignVCenter
                                                   : Qt::AlignLeft | Qt::AlignVCenter);
  }
  ShowRows();
}

void TSimpleStatFrame::ToggleView(QAction* item) {
  const bool on = item->isChecked();
  // The position of the action in view_items_ gives its entry in kViewItems, and so the settings
  // flag to write. No recount is needed to show another figure, because each result row carries
  // all six.
  for (std::size_t i = 0; i < kViewItems.size(); ++i) {
    if (view_items_[i] != item) continue;
    state_.SystemSettings.update(
        [on, flag = kViewItems[i].flag](core::Settings& s) { s.SimpleStat.*flag = on; });
  }
  RebuildColumns();
}

bool TSimpleStatFrame::Counting() const {
  return count_->Running();
}

// Reads all widgets up front on the page's side. The background work gets copies of the queries
// and touches no widget.
void TSimpleStatFrame::RunStatistics() {
  if (count_->Running()) return;
  // Shared by the worker, which fills it, and the completion callback, which publishes it as
  // figures_. The page does not read it in between.
  auto figures = std::make_shared<Figures>();
  std::vector<std::string> keys;
  for (int i = 0; i < listAgentLine_->count(); ++i) {
    const QListWidgetItem* item = listAgentLine_->item(i);
    if (item->checkState() != Qt::Checked) continue;
    figures->objects.push_back(item->text());
    keys.push_back(ToUtf8(item->data(Qt::UserRole).toString().trimmed()));
  }
  figures->period = core::records::NamedStatRows(keys);
  // The month starts from the same named rows, so a given index means the same object in both.
  figures->month = figures->period;
  figures->with_month = view_items_[kThisMonthItem]->isChecked();

  core::records::StatQuery query;
  const core::records::SearchPeriod period = period_->Period();
  query.from = core::records::MomentText(period.from);
  query.to = core::records::MomentText(period.to);
  query.key = comboObjectBy_->currentIndex() == 1 ? core::records::StatKey::kAgent
                                                  : core::records::StatKey::kChannel;
  // An unchecked box gives no filter at all, while a checked box with an empty field gives an
  // empty string. The two are different values in the query.
  const auto text = [](QCheckBox* box, QLineEdit* edit) -> std::optional<std::string> {
    if (!box->isChecked()) return std::nullopt;
    return ToUtf8(edit->text().trimmed());
  };
  query.filter.caller = text(checkByCallerID_, editCallerID_);
  query.filter.dialed = text(checkByDialed_, editDialed_);
  query.filter.note = text(checkByNote_, editNote_);
  query.filter.agent = text(checkByAgent_, editAgent_);
  query.filter.inbound = checkByIn_->isChecked();
  query.filter.outbound = checkByOut_->isChecked();
  query.filter.missed = checkByNoanswer_->isChecked();
  if (checkLongerThan_->isChecked()) query.filter.longer_than = spinLongerThan_->value();
  if (checkShorterThan_->isChecked()) query.filter.shorter_than = spinShorterThan_->value();
  // The month keeps the key and the filters and replaces just the two bounds. Its range is the
  // month of today's date, whatever period is selected.
  core::records::StatQuery month = query;
  const core::records::SearchPeriod this_month =
      core::records::PresetPeriod(core::records::DatePreset::kThisMonth, LocalToday());
  month.from = core::records::MomentText(this_month.from);
  month.to = core::records::MomentText(this_month.to);

  // The old figures leave the table before the count starts, so they cannot be taken for the new
  // result.
  figures_.reset();
  ShowRows();
  btnSimpleStat_->setEnabled(false);
  core::CallLogDb& db = recorder_.CallLog();
  count_->Start(
      [figures, query, month, &db](std::stop_token stop, std::atomic<std::size_t>& read) {
        // Held over both counts, because they use the same read connection one after the other.
        std::lock_guard lock(db.CallLogReadLock);
        if (db.ConnectReadDB() != 0) {
          figures->outcome.error = "no connection";
          return;
        }
        figures->outcome = core::records::CountStatistics(db.ReadConnection(), db.ReadDialect(),
                                                          query, figures->period, stop,
                                                          [&read](std::size_t n) { read = n; });
        // A failed or cancelled period count skips the month, and its outcome is what CountDone
        // reports.
        if (!figures->outcome.complete || !figures->with_month) return;
        // Keeps the progress number rising through the second count. If the period read 1200 rows,
        // the 300th row of the month is reported as 1500.
        const std::size_t before = figures->outcome.rows_read;
        const auto month_outcome = core::records::CountStatistics(
            db.ReadConnection(), db.ReadDialect(), month, figures->month, stop,
            [&read, before](std::size_t n) { read = before + n; });
        // A failed month replaces the outcome, so the period's figures are dropped with it. After
        // a successful month the outcome is still the period's, including its count of malformed
        // lengths.
        if (!month_outcome.complete) figures->outcome = month_outcome;
      },
      [this, figures] {
        // Must come before CountDone, which dereferences figures_ without a check.
        figures_ = figures;
        CountDone();
      });
}

// Ends a count on the page, whether it succeeded or not, and first makes the start button usable
// again.
void TSimpleStatFrame::CountDone() {
  btnSimpleStat_->setEnabled(true);
  const StatCountOutcome& outcome = figures_->outcome;
  const auto& texts = *state_.Texts.get();
  if (!outcome.complete) {
    // A cancelled count has no error text to show, so a dash fills that place in the message.
    const QString message = ToQString(core::FormatText(
        texts[TextId::SimStatisFailed], {outcome.cancelled ? std::string("-") : outcome.error}));
    statusBarStatistic_->showMessage(message);
    state_.logs.LogMessage(ToUtf8(message), core::kLogError);
    figures_.reset();
    ShowRows();
    return;
  }
  // Removes the progress text first, so that the warning below remains visible if there is one.
  statusBarStatistic_->clearMessage();
  // Malformed lengths do not void the result. The figures are shown, along with a warning that
  // names the number of cases and the first one.
  if (outcome.malformed > 0) {
    const std::string line =
        core::FormatText(texts[TextId::SimStatisMalformedLength],
                         {static_cast<std::int64_t>(outcome.malformed), outcome.first_malformed});
    state_.logs.LogMessage(line, core::kLogWarning);
    statusBarStatistic_->showMessage(ToQString(line));
  }
  ShowRows();
}

// Redraws the rows from figures_ alone, so it can be called after a column change, a new count or
// a failure.
void TSimpleStatFrame::ShowRows() {
  lvStat_->clear();
  // No complete figures: nothing is shown as counted.
  if (figures_) AddFigureRows();
  FitColumnsToContents(*lvStat_);
}

void TSimpleStatFrame::AddFigureRows() {
  const std::vector<QString>& objects = figures_->objects;
  const auto& texts = *state_.Texts.get();
  for (std::size_t r = 0; r < objects.size(); ++r) {
    QStringList cells{QString::number(r + 1), objects[r]};
    // The visible figures are read from the menu at drawing time, the same source RebuildColumns
    // uses for the header, so cells and captions line up.
    std::vector<int> shown;
    for (int f = 0; f < kFigureCount; ++f)
      if (view_items_[static_cast<std::size_t>(f)]->isChecked()) shown.push_back(f);
    for (int f : shown)
      cells.push_back(FigureText(figures_->period[r], f, texts));
    // The month may have been switched on after the count. Its rows were not counted then, and the
    // cells get a fixed "0" so that the row still fills every column.
    if (view_items_[kThisMonthItem]->isChecked()) {
      for (int f : shown)
        cells.push_back(figures_->with_month ? FigureText(figures_->month[r], f, texts)
                                             : QStringLiteral("0"));
    }
    auto* item = new QTreeWidgetItem(lvStat_, cells);
    // Columns 0 and 1, the row number and the object, keep their left alignment.
    for (int c = 2; c < cells.size(); ++c)
      item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
  }
}

// Takes header and cells from the table itself, so the file holds the columns visible at that
// moment, with the texts as formatted on screen.
QStringList TSimpleStatFrame::CsvLines() const {
  QStringList lines;
  QStringList captions;
  for (int c = 0; c < lvStat_->columnCount(); ++c)
    captions.push_back(lvStat_->headerItem()->text(c));
  lines.push_back(captions.join(QLatin1Char(',')));
  for (int r = 0; r < lvStat_->topLevelItemCount(); ++r) {
    const QTreeWidgetItem* item = lvStat_->topLevelItem(r);
    QStringList cells;
    for (int c = 0; c < lvStat_->columnCount(); ++c)
      cells.push_back(item->text(c));
    lines.push_back(cells.join(QLatin1Char(',')));
  }
  return lines;
}

// Returns true only when the whole file has been written. An empty table, a declined overwrite and
// a file that cannot be opened all return false.
bool TSimpleStatFrame::SaveCsv(const QString& file) {
  if (lvStat_->topLevelItemCount() == 0) return false;
  if (QFileInfo::exists(file)) {
    const QString question = ToQString(
        core::FormatText((*state_.Texts.get())[TextId::LogConfirmOverwrite], {ToUtf8(file)}));
    // Without a Confirm callback there is nobody to ask, so an existing file is not overwritten.
    if (!Confirm || !Confirm(question)) return false;
  }
  // QSaveFile writes to a temporary file and replaces the target in commit(). If writing fails,
  // commit() returns false and an existing file keeps its old content, which is why the single
  // write results need no check.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return false;
  for (const QString& line : CsvLines())
    out.write((line + QStringLiteral("\r\n")).toUtf8());
  return out.commit();
}

QString TSimpleStatFrame::Text(TextId id) const {
  return ToQString((*state_.Texts.get())[id]);
}

}  // namespace kelvane::desktop
