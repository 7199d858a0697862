/*
 * Runs the statistics report page from the choice of conditions to the saved report. A click on
 * the analyse button copies the combos, the period and the checked objects into one parameter set,
 * a background worker reads the call log with it, and the result comes back to fill the data tab.
 * Preview then builds a report object from the stored parameters and figures, and the viewer, the
 * printer and the save branches draw from that same object. The page alternates between a ready
 * state and an analysed state: starting an analysis locks the conditions that later steps still
 * read from the widgets, and a reset or a failure unlocks them. The position of an item in a combo
 * carries its meaning, so the item lists and the code that reads the indexes have to change
 * together.
 */
#include "statistic_frame.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <mutex>
#include <set>

#include "background_count.h"
#include "core/config/home_folder.h"
#include "core/config/message_texts.h"
#include "core/config/text_format.h"
#include "core/db/agent_table.h"
#include "core/db/call_log_db.h"
#include "core/recorder/recorder.h"
#include "core/state/core_state.h"
#include "fit_to_texts.h"
#include "param_panel.h"
#include "period_picker.h"
#include "qt_text.h"
#include "statistic_report.h"

namespace kelvane::desktop {
namespace {

using core::TextId;
using core::records::ReportBuckets;
using core::records::ReportMode;
using core::records::ReportValue;
using core::records::StatKey;

// Paired by index with the captions in CreateViewerButtons, which also looks the buttons up by
// these names. A new entry needs its caption at the same position there.
const char* const kViewerButtons[] = {"btnPrint",    "btnWholePage", "btnPageWidth", "btnZoom100",
                                      "btnZoomOut",  "btnZoomIn",    "btnFirstPage", "btnPriorPage",
                                      "btnNextPage", "btnLastPage",  "btnSaveReport"};

// Keeps the order of the ids, which matters because the callers' combos are read back by index.
QStringList Texts(const core::MessageTexts& texts, std::initializer_list<TextId> ids) {
  QStringList list;
  for (TextId id : ids)
    list.push_back(ToQString(texts[id]));
  return list;
}

// The order must match GraphOf, which turns the chosen index back into a graph kind.
QStringList GraphTypes(ReportMode mode, const core::MessageTexts& texts) {
  if (mode == ReportMode::kDynamic)
    return Texts(texts, {TextId::ReportGraphLine, TextId::ReportGraphFastLine});
  return Texts(texts, {TextId::ReportGraphBar, TextId::ReportGraphHBar, TextId::ReportGraphLine,
                       TextId::ReportGraphPie});
}

// The index is cast straight to ReportBuckets, so the order must follow that enum's values. Days
// come last and only in dynamic mode, so the other positions mean the same in both modes.
QStringList BucketKinds(ReportMode mode, const core::MessageTexts& texts) {
  if (mode == ReportMode::kDynamic)
    return Texts(texts, {TextId::ReportByHour, TextId::ReportByWeekday, TextId::ReportByDay});
  return Texts(texts, {TextId::ReportByHour, TextId::ReportByWeekday});
}

// Replaces a combo's items, keeping the chosen one.
void SetItems(QComboBox* combo, const QStringList& items) {
  // The index is taken before the clear, which would lose it. An empty combo gives -1, which the
  // clamp turns into 0, so a first fill selects the first item; an index beyond a shorter list
  // falls back to its last item. The new list must not be empty, or the clamp's upper bound would
  // be -1.
  const int chosen = combo->currentIndex();
  // Listeners would otherwise see the passing index changes of the clear and refill, although the
  // choice stays the same.
  const QSignalBlocker quiet(combo);
  combo->clear();
  combo->addItems(items);
  combo->setCurrentIndex(std::clamp(chosen, 0, static_cast<int>(items.size()) - 1));
  FitComboToItems(*combo);
}

// The counterpart of GraphTypes. Index 1 is the fast line in dynamic mode but the horizontal bar
// in statistic mode; a combo without a choice (-1) gives the line or the bar.
ReportGraph GraphOf(ReportMode mode, int index) {
  if (mode == ReportMode::kDynamic) return index == 1 ? ReportGraph::kFastLine : ReportGraph::kLine;
  constexpr std::array<ReportGraph, 4> kinds{ReportGraph::kBar, ReportGraph::kHorizontalBar,
                                             ReportGraph::kLine, ReportGraph::kPie};
  return kinds[static_cast<std::size_t>(std::clamp(index, 0, 3))];
}

}  // namespace

// The counter has to exist before CreateComponents, which connects to its progress signal, and the
// combos before ApplyTexts, which fills them. Only ChoosePrinter gets a default here; the other
// dialog functions stay empty until the owner sets them, so their callers test them first.
TMyStatisticFrame::TMyStatisticFrame(core::Recorder& recorder, QWidget* parent)
    : MainPage(parent), recorder_(recorder), state_(recorder.State()) {
  setObjectName(QStringLiteral("TMyStatisticFrame"));
  count_ = new BackgroundCount(this);
  CreateComponents();
  ApplyTexts();
  ChoosePrinter = [this](QPrinter& printer) {
    QPrintDialog dialog(&printer, this);
    return dialog.exec() == QDialog::Accepted;
  };
}

// Defined here because report_ is a unique_ptr to a type the header only declares, and deleting it
// needs the full definition.
TMyStatisticFrame::~TMyStatisticFrame() = default;

// Builds the condition panel on the left and the tabs with the status line on the right, then
// connects them. Captions that depend on the language are left to ApplyTexts.
void TMyStatisticFrame::CreateComponents() {
  auto* layout = new QHBoxLayout(this);
  const ParamPanel panel = MakeParamPanel(this);
  panelParam_ = panel.panel;
  QToolButton* btnClosePanelParam = panel.close;
  QVBoxLayout* param = panel.layout;
  // Adds the combo to the panel as it is created, so the order of these calls is the order on the
  // screen.
  const auto combo = [&](const char* name) {
    auto* c = new QComboBox(panelParam_);
    c->setObjectName(QLatin1String(name));
    param->addWidget(c);
    return c;
  };
  comboObjectBy_ = combo("comboObjectBy");
  AddObjectList(panel, labelAgentLine_, listAgentLine_);
  listAgentLine_->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* list_menu = new QMenu(this);
  const auto check_all = [this](Qt::CheckState state) {
    for (int i = 0; i < listAgentLine_->count(); ++i)
      listAgentLine_->item(i)->setCheckState(state);
  };
  list_menu->addAction(QStringLiteral("全选"), this, [check_all] { check_all(Qt::Checked); })
      ->setObjectName(QStringLiteral("NodeCheckAll"));
  list_menu->addAction(QStringLiteral("全不选"), this, [check_all] { check_all(Qt::Unchecked); })
      ->setObjectName(QStringLiteral("NodeUncheckAll"));
  // The position arrives in the coordinates of the list's viewport, so it is mapped from there and
  // not from the list itself.
  connect(listAgentLine_, &QWidget::customContextMenuRequested, this,
          [this, list_menu](const QPoint& at) {
            list_menu->popup(listAgentLine_->viewport()->mapToGlobal(at));
          });
  period_ = AddPeriodPicker(panel);
  comboDynamic_ = combo("comboDynamic");
  comboGraphType_ = combo("comboGraphType");
  comboViewParams_ = combo("comboViewParams");
  comboByTime_ = combo("comboByTime");
  btnStatistic_ = new QPushButton(panelParam_);
  btnStatistic_->setObjectName(QStringLiteral("btnStatistic"));
  param->addWidget(btnStatistic_);
  layout->addWidget(panelParam_);

  auto* right = new QWidget(this);
  auto* column = new QVBoxLayout(right);
  btnSearchParams_ = new QToolButton(right);
  btnSearchParams_->setObjectName(QStringLiteral("btnSearchParams"));
  btnSearchParams_->setText(QStringLiteral("统计条件"));
  column->addWidget(btnSearchParams_, 0, Qt::AlignLeft);
  // The button that reopens the panel is enabled only while the panel is hidden; these two
  // handlers and InitFrame keep the pair in step.
  connect(btnClosePanelParam, &QToolButton::clicked, this, [this] {
    panelParam_->hide();
    btnSearchParams_->setEnabled(true);
  });
  connect(btnSearchParams_, &QToolButton::clicked, this, [this] {
    panelParam_->show();
    btnSearchParams_->setEnabled(false);
  });
  pageStatistic_ = new QTabWidget(right);
  pageStatistic_->setObjectName(QStringLiteral("pageStatistic"));
  TabReport_ = new QWidget;
  TabReport_->setObjectName(QStringLiteral("TabReport"));
  CreateViewerButtons(TabReport_);
  TabStatisticData_ = new QWidget;
  TabStatisticData_->setObjectName(QStringLiteral("TabStatisticData"));
  auto* data = new QVBoxLayout(TabStatisticData_);
  lvInfo_ = new QTreeWidget(TabStatisticData_);
  lvInfo_->setObjectName(QStringLiteral("lvInfo"));
  lvInfo_->setRootIsDecorated(false);
  data->addWidget(lvInfo_);
  TabReport_->setWindowTitle(QStringLiteral("报表"));
  TabStatisticData_->setWindowTitle(QStringLiteral("数据"));
  for (QWidget* tab : {TabReport_, TabStatisticData_}) {
    pageStatistic_->addTab(tab, tab->windowTitle());
    // A language file names the tabs by their pages' titles.
    connect(tab, &QWidget::windowTitleChanged, this, [this, tab](const QString& title) {
      pageStatistic_->setTabText(pageStatistic_->indexOf(tab), title);
    });
  }
  column->addWidget(pageStatistic_, 1);
  statusStatistic_ = new QStatusBar(right);
  statusStatistic_->setObjectName(QStringLiteral("statusStatistic"));
  statusStatistic_->setSizeGripEnabled(false);
  column->addWidget(statusStatistic_);
  layout->addWidget(right, 1);

  // The activated signal comes only from a choice by the user. Code that refills these combos must
  // therefore call FillObjectList or RebuildDataColumns itself, as TranslateCaptions does.
  connect(comboObjectBy_, &QComboBox::activated, this, [this] { FillObjectList(); });
  connect(comboByTime_, &QComboBox::activated, this, [this] { RebuildDataColumns(); });
  connect(comboDynamic_, &QComboBox::activated, this, [this] { ModeChanged(); });
  connect(btnStatistic_, &QPushButton::clicked, this, [this] { StatisticClick(); });
  connect(count_, &BackgroundCount::progressed, this, [this](std::size_t rows) {
    // A progress notice delivered after the count has ended would overwrite the final status
    // message.
    if (!count_->Running()) return;
    statusStatistic_->showMessage(ToQString(core::FormatText(
        (*state_.Texts.get())[TextId::SimStatisCounting], {static_cast<std::int64_t>(rows)})));
  });
}

// Creates the toolbar and the viewer of the report tab. The buttons have to exist before the
// connections below, which find them by name.
void TMyStatisticFrame::CreateViewerButtons(QWidget* tab) {
  auto* column = new QVBoxLayout(tab);
  // The buttons that find no room on a narrow screen go into the bar's menu.
  auto* bar = new QToolBar(tab);
  bar->setObjectName(QStringLiteral("toolBarViewer"));
  const std::array<const char*, 11> captions = {"打印", "整页",   "页宽",   "100%", "放大", "缩小",
                                                "首页", "上一页", "下一页", "末页", "保存"};
  for (std::size_t i = 0; i < captions.size(); ++i) {
    auto* button = new QToolButton(tab);
    button->setObjectName(QLatin1String(kViewerButtons[i]));
    button->setText(QString::fromUtf8(captions[i]));
    bar->addWidget(button);
    viewer_buttons_.push_back(button);
  }
  // Kept out of viewer_buttons_ because it follows a different rule: it is usable as soon as
  // figures exist, while the others need a built report.
  btnPreview_ = new QToolButton(tab);
  btnPreview_->setObjectName(QStringLiteral("btnPreview"));
  btnPreview_->setText(QStringLiteral("预览"));
  bar->addWidget(btnPreview_);
  column->addWidget(bar);
  viewer_ = new QPrintPreviewWidget(tab);
  viewer_->setObjectName(QStringLiteral("viewer"));
  column->addWidget(viewer_, 1);
  // The viewer asks for its pages on every updatePreview. With no report nothing is painted, which
  // is how ClearReport empties the viewer.
  connect(viewer_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
    if (report_) report_->Paint(*printer);
  });
  // The toolbar becomes the parent of the buttons when they are added, but findChild searches the
  // whole tree below the tab and still finds them.
  const auto on = [this, tab](const char* name, auto act) {
    connect(tab->findChild<QToolButton*>(QLatin1String(name)), &QToolButton::clicked, this, act);
  };
  on("btnWholePage", [this] { viewer_->fitInView(); });
  on("btnPageWidth", [this] { viewer_->fitToWidth(); });
  on("btnZoom100", [this] {
    zoom_percent_ = 100;
    viewer_->setZoomFactor(1.0);
  });
  // Despite its name this button is captioned 放大 (enlarge) and raises the scale, in steps of 25 up
  // to 500. The division keeps its fraction because zoom_percent_ is a double: 75 gives 0.75.
  on("btnZoomOut", [this] {
    if (zoom_percent_ < 500) zoom_percent_ += 25;
    viewer_->setZoomFactor(zoom_percent_ / 100);
  });
  // Captioned 缩小 (shrink), the counterpart of the button above. At 50 it still steps down to 25,
  // and at 25 it stops, so the factor never reaches 0.
  on("btnZoomIn", [this] {
    if (zoom_percent_ >= 50) zoom_percent_ -= 25;
    viewer_->setZoomFactor(zoom_percent_ / 100);
  });
  on("btnFirstPage", [this] { viewer_->setCurrentPage(1); });
  on("btnPriorPage", [this] { viewer_->setCurrentPage(viewer_->currentPage() - 1); });
  on("btnNextPage", [this] { viewer_->setCurrentPage(viewer_->currentPage() + 1); });
  on("btnLastPage", [this] { viewer_->setCurrentPage(viewer_->pageCount()); });
  // The report is painted afresh for the chosen printer at its own resolution; the viewer's pages
  // are not reused. A refused dialog prints nothing.
  on("btnPrint", [this] {
    if (!report_ || !ChoosePrinter) return;
    QPrinter printer(QPrinter::HighResolution);
    if (ChoosePrinter(printer)) report_->Paint(printer);
  });
  on("btnSaveReport", [this] {
    if (!report_ || !ChooseSaveFile) return;
    const QString file =
        ChooseSaveFile(QStringLiteral("Report_") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd_hhmm")) +
                       QStringLiteral(".txt"));
    // An empty answer has an empty base name and saves nothing, and neither does a bare ".txt".
    if (!QFileInfo(file).completeBaseName().trimmed().isEmpty()) SaveReport(file);
  });
  connect(btnPreview_, &QToolButton::clicked, this, [this] { Preview(); });
}

// FillObjectList goes first because it sets the label that RebuildDataColumns uses as the caption
// of the first column. The column rebuild also empties the table.
void TMyStatisticFrame::TranslateCaptions(const core::TLanguageFile& /*language*/) {
  ApplyTexts();
  FillObjectList();
  RebuildDataColumns();
  if (analysis_) FillDataTab();
}

// Mode() reads comboDynamic_, whose index SetItems keeps, so the graph and bucket lists remain
// those of the chosen mode after a change of language. The button's caption follows analysed_ for
// the same reason.
void TMyStatisticFrame::ApplyTexts() {
  const auto texts = state_.Texts.get();
  SetItems(comboObjectBy_, Texts(*texts, {TextId::ReportChannel, TextId::ReportAgent}));
  SetItems(comboDynamic_,
           Texts(*texts, {TextId::ReportTitleDynamic, TextId::ReportTitleStatistic}));
  SetItems(comboGraphType_, GraphTypes(Mode(), *texts));
  SetItems(comboViewParams_, Texts(*texts, {TextId::ReportValueDuration, TextId::ReportValueCalls,
                                            TextId::ReportValueInbound, TextId::ReportValueOutbound,
                                            TextId::ReportValueMissed}));
  SetItems(comboByTime_, BucketKinds(Mode(), *texts));
  btnStatistic_->setText(
      ToQString((*texts)[analysed_ ? TextId::ReportReset : TextId::ReportAnalyse]));
}

void TMyStatisticFrame::InitFrame() {
  // The period has to be set before RebuildDataColumns, which reads it from the picker while no
  // analysed parameters are stored.
  period_->ApplyPreset(core::records::DatePreset::kToday, LocalToday());
  period_->EnableDateFields(true);
  btnSearchParams_->setEnabled(false);
  analysed_ = false;
  RebuildDataColumns();
  FillObjectList();
  EnableViewerButtons(false);
  btnPreview_->setEnabled(false);
  pageStatistic_->setCurrentWidget(TabReport_);
}

void TMyStatisticFrame::ReleaseFrame() {
  count_->Stop();
}

// Shows the agents or the channels as checkable items. Rebuilt items start checked, so earlier
// unchecking is not kept. The item texts serve as the object keys in Params, so they must stay the
// bare agent name or channel number.
void TMyStatisticFrame::FillObjectList() {
  const bool agents = comboObjectBy_->currentIndex() == 1;
  labelAgentLine_->setText(
      ToQString((*state_.Texts.get())[agents ? TextId::ReportAgent : TextId::ReportChannel]));
  if (agents) {
    const auto names =
        core::AgentNamesByName(state_.AppDir / core::kSystemFolder / "Agents.dat", -1);
    if (names) {
      listAgentLine_->clear();
      for (const std::string& name : *names) {
        auto* item = new QListWidgetItem(ToQString(name), listAgentLine_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
      }
    }
  } else {
    listAgentLine_->clear();
    const int count = state_.ChannelTable.ChannelCount.load();
    // Channels are numbered from 1, so a count of 8 lists 1 to 8.
    for (int c = 1; c <= count; ++c) {
      auto* item = new QListWidgetItem(QString::number(c), listAgentLine_);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Checked);
    }
  }
  // The columns may have been built before the label had its text, as in InitFrame, so the first
  // header is brought up to date here.
  if (lvInfo_->columnCount() > 0) lvInfo_->headerItem()->setText(0, labelAgentLine_->text());
}

// Clears the rows as well as the headers, so a caller that wants figures has to add them
// afterwards. Column 0 holds the object or total caption, and bucket columns start at 1.
void TMyStatisticFrame::RebuildDataColumns() {
  lvInfo_->clear();
  QStringList captions{labelAgentLine_->text()};
  std::vector<int> widths{80};
  const ReportBuckets kind =
      static_cast<ReportBuckets>(std::clamp(comboByTime_->currentIndex(), 0, 2));
  // The day columns follow the analysed period, or before an analysis the chosen one.
  for (const std::string& name : core::records::ReportBucketNames(
           kind, params_ ? params_->period : period_->Period(), *state_.Texts.get())) {
    captions.push_back(ToQString(name));
    widths.push_back(kind == ReportBuckets::kHours ? 30 : 80);
  }
  // Bare numbers replace the hour names to suit the narrow columns. The shift by one skips the
  // caption column: hour 0 is column 1 and hour 23 is column 24.
  if (kind == ReportBuckets::kHours)
    for (int h = 0; h < 24; ++h)
      captions[h + 1] = QString::number(h);
  lvInfo_->setColumnCount(static_cast<int>(captions.size()));
  lvInfo_->setHeaderLabels(captions);
  for (int c = 0; c < static_cast<int>(widths.size()); ++c)
    lvInfo_->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
  FitColumnsToContents(*lvInfo_);
}

// Unlike SetItems, this goes back to the first item, because the same index can mean another graph
// kind in the other mode: 1 is the fast line in one and the horizontal bar in the other.
void TMyStatisticFrame::ModeChanged() {
  const ReportMode mode = Mode();
  const auto texts = state_.Texts.get();
  comboGraphType_->clear();
  comboGraphType_->addItems(GraphTypes(mode, *texts));
  comboGraphType_->setCurrentIndex(0);
  FitComboToItems(*comboGraphType_);
  comboByTime_->clear();
  comboByTime_->addItems(BucketKinds(mode, *texts));
  comboByTime_->setCurrentIndex(0);
  FitComboToItems(*comboByTime_);
}

// Any index other than 1, including -1 for no choice, counts as dynamic.
ReportMode TMyStatisticFrame::Mode() const {
  return comboDynamic_->currentIndex() == 1 ? ReportMode::kStatistic : ReportMode::kDynamic;
}

// Takes a snapshot of the conditions on the user-interface thread, so the worker never has to
// touch a widget. The clamps turn a missing choice (-1) into the first value before the cast. With
// nothing checked, objects stays empty and StatisticClick refuses to start.
core::records::ReportParams TMyStatisticFrame::Params() const {
  core::records::ReportParams p;
  p.key = comboObjectBy_->currentIndex() == 1 ? StatKey::kAgent : StatKey::kChannel;
  p.value = static_cast<ReportValue>(std::clamp(comboViewParams_->currentIndex(), 0, 4));
  p.buckets = static_cast<ReportBuckets>(std::clamp(comboByTime_->currentIndex(), 0, 2));
  p.period = period_->Period();
  for (int i = 0; i < listAgentLine_->count(); ++i)
    if (listAgentLine_->item(i)->checkState() == Qt::Checked)
      p.objects.push_back(ToUtf8(listAgentLine_->item(i)->text()));
  return p;
}

QString TMyStatisticFrame::Text(TextId id) const {
  return ToQString((*state_.Texts.get())[id]);
}

// Without a ShowMessage function the message is dropped.
void TMyStatisticFrame::Alert(const QString& text) {
  if (ShowMessage) ShowMessage(ToQString((*state_.Texts.get())[TextId::MsgBoxAlerting]), text);
}

bool TMyStatisticFrame::Analysing() const {
  return count_->Running();
}

// One button, two actions: in the analysed state it resets the page and returns, otherwise it
// checks the conditions and starts the worker. The conditions are checked before anything is
// cleared or locked, so a refused request leaves the page as it was.
void TMyStatisticFrame::StatisticClick() {
  // The button is disabled during a count, but the method is public and can be called directly.
  if (count_->Running()) return;
  if (analysed_) {
    LockParameters(false);
    btnStatistic_->setText(Text(TextId::ReportAnalyse));
    analysed_ = false;
    params_.reset();
    ClearReport();
    return;
  }
  core::records::ReportParams params = Params();
  switch (core::records::CheckReportPeriod(params)) {
    case core::records::ReportPeriodCheck::kEndBeforeStart:
      Alert(Text(TextId::ReportStartAfterEnd));
      return;
    case core::records::ReportPeriodCheck::kDaysOverAYear:
      // The length limit applies only in dynamic mode, the one that offers day columns.
      if (Mode() == ReportMode::kDynamic) {
        Alert(Text(TextId::ReportOverAYear));
        return;
      }
      break;
    case core::records::ReportPeriodCheck::kOk:
      break;
  }
  if (params.objects.empty()) {
    Alert(Text(params.key == StatKey::kAgent ? TextId::ReportNoAgent : TextId::ReportNoChannel));
    return;
  }
  lvInfo_->clear();
  analysis_.reset();
  ClearReport();
  LockParameters(true);
  btnStatistic_->setEnabled(false);
  // Shared ownership keeps the result and the parameters alive for both functions below, whichever
  // is released last. The worker writes the result, and the completion reads it afterwards.
  auto result = std::make_shared<core::records::ReportAnalysis>();
  auto shared_params = std::make_shared<core::records::ReportParams>(std::move(params));
  core::CallLogDb& db = recorder_.CallLog();
  count_->Start(
      [result, shared_params, &db](std::stop_token stop, std::atomic<std::size_t>& read) {
        // Held for the connection and the whole analysis, so other users of this lock wait until
        // the reading ends or is stopped.
        std::lock_guard lock(db.CallLogReadLock);
        if (db.ConnectReadDB() != 0) {
          result->outcome.error = "no connection";
          return;
        }
        *result =
            core::records::AnalyseReport(db.ReadConnection(), db.ReadDialect(), *shared_params,
                                         stop, [&read](std::size_t n) { read = n; });
      },
      [this, result, shared_params] {
        // The parameters are stored along with their figures, because the table and the report
        // must describe the analysed period even if the picker has moved since. AnalysisDone works
        // on widgets, so this function has to run on the user-interface thread.
        params_ = *shared_params;
        analysis_ = std::move(*result);
        AnalysisDone();
      });
}

// Ends an analysis in one of two ways. An incomplete one is reported, logged and discarded, and
// the page returns to the ready state; a complete one fills the table and enters the analysed
// state, with the conditions still locked.
void TMyStatisticFrame::AnalysisDone() {
  btnStatistic_->setEnabled(true);
  const auto& texts = *state_.Texts.get();
  const core::records::StatCountOutcome& outcome = analysis_->outcome;
  if (!outcome.complete) {
    // A cancelled analysis shows "-" where a failed one shows its error text.
    const QString message = ToQString(core::FormatText(
        texts[TextId::SimStatisFailed], {outcome.cancelled ? std::string("-") : outcome.error}));
    statusStatistic_->showMessage(message);
    state_.logs.LogMessage(ToUtf8(message), core::kLogError);
    Alert(message);
    analysis_.reset();
    LockParameters(false);
    return;
  }
  QString status = ToQString(core::FormatText(texts[TextId::MsgTotalRecord],
                                              {static_cast<std::int64_t>(analysis_->rows_found)}));
  // Malformed records do not reject the result: their number and the first of them are logged as a
  // warning and appended to the status after "; ".
  if (outcome.malformed > 0) {
    const std::string line =
        core::FormatText(texts[TextId::SimStatisMalformedLength],
                         {static_cast<std::int64_t>(outcome.malformed), outcome.first_malformed});
    state_.logs.LogMessage(line, core::kLogWarning);
    status += QStringLiteral("; ") + ToQString(line);
  }
  statusStatistic_->showMessage(status);
  FillDataTab();
  // This call also disables the preview button, so the preview button has to be enabled after it.
  // The remaining buttons wait for Preview to build a report.
  EnableViewerButtons(false);
  btnPreview_->setEnabled(true);
  btnStatistic_->setText(Text(TextId::ReportReset));
  analysed_ = true;
}

// Writes one row for each object in dynamic mode and a single total row in statistic mode. It
// reads params_ and analysis_ without a check, so both must hold a value.
void TMyStatisticFrame::FillDataTab() {
  RebuildDataColumns();
  // These are the positions in the bucket array to show. They come from the same bucket kind and
  // period as the headers, so each figure lands under its own name; a change to one source has to
  // be made in the other too.
  const auto indexes = core::records::ReportBucketIndexes(params_->buckets, params_->period);
  const auto row = [&](const QString& caption, const auto& buckets) {
    QStringList cells{caption};
    for (std::size_t i : indexes)
      cells.push_back(QString::number(buckets[i]));
    new QTreeWidgetItem(lvInfo_, cells);
  };
  if (Mode() == ReportMode::kDynamic) {
    for (const core::records::ReportObject& object : analysis_->objects)
      row(ToQString(object.name), object.buckets);
  } else {
    row(Text(TextId::ReportTotal), analysis_->bucket_totals);
  }
  FitColumnsToContents(*lvInfo_);
}

// Locks what is still read from the widgets after an analysis, above all the mode, which
// FillDataTab and Preview take from the combo and not from params_. The graph type stays free, so
// another chart can be previewed from the same figures without a new analysis.
void TMyStatisticFrame::LockParameters(bool locked) {
  for (QWidget* w : std::initializer_list<QWidget*>{comboObjectBy_, listAgentLine_, comboDynamic_,
                                                    comboViewParams_, comboByTime_})
    w->setEnabled(!locked);
}

void TMyStatisticFrame::EnableViewerButtons(bool enable) {
  for (QToolButton* button : viewer_buttons_)
    button->setEnabled(enable);
  btnPreview_->setEnabled(enable);
}

// The report has to go before updatePreview, whose paint request would otherwise draw the old
// pages again.
void TMyStatisticFrame::ClearReport() {
  report_.reset();
  viewer_->updatePreview();
  EnableViewerButtons(false);
}

// Builds a new report from the stored figures and replaces the previous one, so printing and
// saving act on the last preview. Only the mode and the graph type are read from the combos at
// this point.
void TMyStatisticFrame::Preview() {
  if (!analysis_ || !params_) return;
  const QString stamp =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  const ReportMode mode = Mode();
  const auto texts = state_.Texts.get();
  report_ = std::make_unique<StatisticReport>(
      mode, GraphOf(mode, comboGraphType_->currentIndex()), *params_, *analysis_,
      core::records::BuildReportTexts(mode, *params_, *analysis_, ToUtf8(stamp), *texts), texts);
  viewer_->updatePreview();
  // Only the starting value for the zoom steps, not the scale the fit below produces: the first
  // enlarging step after a preview goes to 75%.
  zoom_percent_ = 50;
  viewer_->fitInView();
  EnableViewerButtons(true);
}

bool TMyStatisticFrame::SaveReport(const QString& file) {
  if (!report_) return false;
  // The comparison is case-sensitive, so "a.CSV" is written as PDF, and so is a name without a
  // dot.
  const QString suffix = file.mid(file.lastIndexOf(QLatin1Char('.')));
  if (suffix == QStringLiteral(".txt")) return report_->SaveText(file);
  if (suffix == QStringLiteral(".csv")) {
    if (QFileInfo::exists(file)) {
      const QString question = ToQString(
          core::FormatText((*state_.Texts.get())[TextId::LogConfirmOverwrite], {ToUtf8(file)}));
      // With no Confirm function set, an existing CSV file is left alone and the save reports
      // failure.
      if (!Confirm || !Confirm(question)) return false;
    }
    return report_->SaveCsv(file);
  }
  return report_->SavePdf(file);
}

}  // namespace kelvane::desktop
