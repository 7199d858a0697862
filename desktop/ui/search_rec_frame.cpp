/*
 * Runs the search page: it lays out the conditions panel, the result tree and the menus, and turns
 * clicks into searches, sorts and selection moves. RunSearch reads the panel and starts a job
 * whose callbacks queue rows and the outcome to the page's thread, where BatchArrived fills the
 * model and SearchEnded keeps the outcome. UpdateStatus derives the status line from job_ and
 * outcome_, so code that changes either has to call it afterwards. The number in search_ tells
 * data of the current search from data queued by an earlier one.
 */
#include "search_rec_frame.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "busy_cursor.h"
#include "core/config/home_folder.h"
#include "core/config/message_texts.h"
#include "core/config/text_format.h"
#include "core/db/agent_table.h"
#include "core/db/department_table.h"
#include "core/recorder/recorder.h"
#include "core/records/search_job.h"
#include "core/state/core_state.h"
#include "fit_to_texts.h"
#include "platform/audio.h"
#include "play_bar.h"
#include "qt_text.h"
#include "search_conditions_panel.h"
#include "search_record_actions.h"
#include "search_result_model.h"

namespace kelvane::desktop {
namespace {

using core::TextId;
using core::records::LineFilterMode;

std::chrono::year_month_day Today() {
  const QDate today = QDate::currentDate();
  return std::chrono::year_month_day{std::chrono::year(today.year()),
                                     std::chrono::month(static_cast<unsigned>(today.month())),
                                     std::chrono::day(static_cast<unsigned>(today.day()))};
}

// Keeps the order of ShownColumns, so a position in the result is also the section number in the
// tree's header.
std::vector<SearchResultModel::Column> ShownColumnsOf(const core::AProgramColumnsInfo& set) {
  std::vector<SearchResultModel::Column> columns;
  for (const core::AColumnInfo& c : set.ShownColumns())
    columns.push_back({c.Id, c.Name, ToQString(c.Header), c.Width});
  return columns;
}

}  // namespace

TSearchRecFrame::TSearchRecFrame(core::Recorder& recorder, QWidget* parent)
    : MainPage(parent),
      recorder_(recorder),
      state_(recorder.State()),
      model_(new SearchResultModel(recorder.State().Texts, this)) {
  setObjectName(QStringLiteral("TSearchRecFrame"));
  CreateComponents();
}

// Ends the job while the page is still whole, because the job's callbacks use `this`.
TSearchRecFrame::~TSearchRecFrame() {
  StopSearch();
}

// Builds the widgets in order of dependence: the tree gets its model before its selection model is
// connected, and the play bar exists before the record actions, which take a reference to it.
void TSearchRecFrame::CreateComponents() {
  auto* root = new QHBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(2);
  panel_ = new SearchConditionsPanel(this);
  root->addWidget(panel_);

  auto* results = new QWidget(this);
  results->setObjectName(QStringLiteral("panelResult"));
  auto* column = new QVBoxLayout(results);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* tool = new QHBoxLayout;
  btnSearchParams_ = new QToolButton(results);
  btnSearchParams_->setObjectName(QStringLiteral("btnSearchParams"));
  btnSearchParams_->setText(QStringLiteral("查询条件"));
  btnSearchParams_->setAutoRaise(true);
  // Enabled only while the panel is hidden; the handlers that show and hide the panel below switch
  // it in step.
  btnSearchParams_->setEnabled(false);
  tool->addWidget(btnSearchParams_);
  tool->addStretch(1);
  column->addLayout(tool);

  lvCalls_ = new QTreeView(results);
  lvCalls_->setObjectName(QStringLiteral("lvCalls"));
  lvCalls_->setModel(model_);
  lvCalls_->setRootIsDecorated(false);
  lvCalls_->setItemsExpandable(false);
  // Lets the view measure one row for all, which holds only while no row is taller than the
  // others.
  lvCalls_->setUniformRowHeights(true);
  lvCalls_->setAllColumnsShowFocus(true);
  lvCalls_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvCalls_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvCalls_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvCalls_->setIconSize(QSize(16, 16));
  lvCalls_->header()->setSectionsClickable(true);
  lvCalls_->header()->setSectionsMovable(false);
  lvCalls_->header()->setContextMenuPolicy(Qt::CustomContextMenu);
  lvCalls_->setContextMenuPolicy(Qt::CustomContextMenu);
  column->addWidget(lvCalls_, 1);

  statusBarSearch_ = new QLabel(results);
  statusBarSearch_->setObjectName(QStringLiteral("statusBarSearch"));
  statusBarSearch_->setFrameShape(QFrame::StyledPanel);
  column->addWidget(statusBarSearch_);
  root->addWidget(results, 1);

  RightClickColumnPopupMenu_ = new QMenu(this);
  RightClickColumnPopupMenu_->setObjectName(QStringLiteral("RightClickColumnPopupMenu"));
  NodeSortByColumn_ = RightClickColumnPopupMenu_->addAction(QStringLiteral("按标题排序(&S)"));
  NodeSortByColumn_->setObjectName(QStringLiteral("NodeSortByColumn"));
  NodeSelColumn_ = RightClickColumnPopupMenu_->addAction(QStringLiteral("选择列(&C)..."));
  NodeSelColumn_->setObjectName(QStringLiteral("NodeSelColumn"));
  SearchFramePopupMenu_ = new QMenu(this);
  SearchFramePopupMenu_->setObjectName(QStringLiteral("SearchFramePopupMenu"));
  QAction* select_all = SearchFramePopupMenu_->addAction(QStringLiteral("全选"));
  select_all->setObjectName(QStringLiteral("NodeSelAll"));
  SearchFramePopupMenu_->addSeparator();
  QAction* previous = SearchFramePopupMenu_->addAction(QStringLiteral("上一条"));
  previous->setObjectName(QStringLiteral("NodePrevious"));
  QAction* next = SearchFramePopupMenu_->addAction(QStringLiteral("下一条"));
  next->setObjectName(QStringLiteral("NodeNext"));
  play_bar_ = new PlayBar(state_, *lvCalls_, *model_, *SearchFramePopupMenu_,
                          platform::default_audio_backend(), *this);
  // Position 1 is right after the conditions button. In the column below, position 2 lies between
  // the tree and the status line, which are already in place.
  tool->insertWidget(1, play_bar_->PlayButton());
  column->insertWidget(2, play_bar_->Panel());

  actions_ = new SearchRecordActions(recorder_, *lvCalls_, *model_, *SearchFramePopupMenu_,
                                     *play_bar_, *this);
  // The stretch is the last item of the tool row, so inserting at count - 1 puts each button
  // before it and keeps the buttons in their given order.
  for (QToolButton* button : actions_->ToolButtons())
    tool->insertWidget(tool->count() - 1, button);
  connect(lvCalls_->selectionModel(), &QItemSelectionModel::selectionChanged, actions_,
          &SearchRecordActions::lvCallsClick);
  // A model reset clears the selection without a selectionChanged signal, so the actions need this
  // second trigger to notice it.
  connect(model_, &QAbstractItemModel::modelReset, actions_, &SearchRecordActions::lvCallsClick);
  connect(SearchFramePopupMenu_, &QMenu::aboutToShow, actions_,
          &SearchRecordActions::SearchFramePopupMenuPopup);
  connect(actions_, &SearchRecordActions::recordsRemoved, this, &TSearchRecFrame::UpdateStatus);

  connect(select_all, &QAction::triggered, this, &TSearchRecFrame::SelectAll);
  connect(previous, &QAction::triggered, this, &TSearchRecFrame::SelectPrevious);
  connect(next, &QAction::triggered, this, &TSearchRecFrame::SelectNext);
  connect(lvCalls_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // A scroll area reports the position in viewport coordinates, so it is the viewport that maps
    // it, not the tree.
    SearchFramePopupMenu_->popup(lvCalls_->viewport()->mapToGlobal(at));
  });
  connect(lvCalls_->header(), &QHeaderView::sectionClicked, this,
          [this](int section) { ColumnClick(section, true); });
  connect(lvCalls_->header(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QHeaderView* header = lvCalls_->header();
    ColumnRightClick(header->logicalIndexAt(at), header->mapToGlobal(at));
  });
  connect(NodeSortByColumn_, &QAction::triggered, this, [this] {
    if (right_clicked_column_ >= 0) ColumnClick(right_clicked_column_, true);
  });
  connect(NodeSelColumn_, &QAction::triggered, this, [this] {
    if (ChooseColumns) ChooseColumns();
  });
  connect(btnSearchParams_, &QToolButton::clicked, this, [this] {
    panel_->show();
    btnSearchParams_->setEnabled(false);
  });
  connect(panel_->CloseButton(), &QToolButton::clicked, this, [this] {
    panel_->hide();
    btnSearchParams_->setEnabled(true);
  });
  connect(panel_->SearchButton(), &QAbstractButton::clicked, this, [this] {
    // Covers only the start of the search; it goes out of scope when RunSearch returns, while the
    // job goes on.
    const BusyCursor busy;
    RunSearch();
  });
  for (LineFilterMode mode :
       {LineFilterMode::kChannel, LineFilterMode::kLineName, LineFilterMode::kAgentName})
    connect(panel_->ModeItem(mode), &QAction::triggered, this,
            [this, mode] { SetLineFilterMode(mode); });
  connect(panel_->Departments(), &QComboBox::currentIndexChanged, this, [this] {
    if (!filling_departments_) LoadAgentNames(panel_->SelectedDepartment());
  });
}

// Puts the page into its starting state. The line mode is set before FillLineAgentList, which
// reads it to choose the items.
void TSearchRecFrame::InitFrame() {
  panel_->ApplyPreset(core::records::DatePreset::kToday, Today());
  panel_->UncheckAll();
  actions_->InitFrame();
  BuildColumns();
  directions_.Reset();
  line_mode_ = LineFilterMode::kChannel;
  FillLineAgentList();
  UpdateStatus();
  play_bar_->InitFrame();
}

// Arranges the optional fields on the first show only; a later change of the monitor columns takes
// effect through a call of ArrangeSearchOptions.
void TSearchRecFrame::ShowFrame() {
  if (shown_before_) return;
  shown_before_ = true;
  ArrangeSearchOptions();
}

void TSearchRecFrame::TranslateCaptions(const core::TLanguageFile&) {
  // The core has loaded the language's texts and column headers.
  model_->SetCaptions(ShownColumnsOf(*state_.CallColumnSet.get()));
  FitColumnsToContents(*lvCalls_);
  UpdateStatus();
  // The box's caption is handed over together with the items, so a new language means filling the
  // whole list again.
  FillLineAgentList();
  play_bar_->TranslateCaptions();
}

// The play bar lets go of the results before the rows are cleared. With job_ and outcome_ both
// empty, UpdateStatus then leaves the status line blank.
void TSearchRecFrame::ReleaseFrame() {
  play_bar_->ReleaseResults();
  StopSearch();
  model_->Clear();
  outcome_.reset();
  UpdateStatus();
}

void TSearchRecFrame::BuildColumns() {
  model_->Clear();
  model_->SetColumns(ShownColumnsOf(*state_.CallColumnSet.get()));
  ApplyColumnWidths();
}

// New columns discard the rows found so far. The outcome goes with them, since a kept complete
// outcome would make the status line report a total of 0.
void TSearchRecFrame::RebuildColumns() {
  StopSearch();
  outcome_.reset();
  BuildColumns();
  UpdateStatus();
}

void TSearchRecFrame::ApplyColumnWidths() {
  const auto& columns = model_->Columns();
  const auto shown = ShownColumnsOf(*state_.CallColumnSet.get());
  // The widths are read from the settings now, while the model has the columns of its last
  // SetColumns; the loop stops at the shorter of the two lists.
  for (std::size_t c = 0; c < columns.size() && c < shown.size(); ++c)
    lvCalls_->header()->resizeSection(static_cast<int>(c), shown[c].width);
  FitColumnsToContents(*lvCalls_);
}

void TSearchRecFrame::ArrangeSearchOptions() {
  panel_->ArrangeOptions([this](std::string_view name) { return state_.IsMonColumnShown(name); });
}

// Replaces a running search by a new one. The conditions and the phone book matcher are taken
// here, on the page's thread, and passed to the job.
void TSearchRecFrame::RunSearch() {
  StopSearch();
  // StopSearch has already raised the number, so a search following number 4 gets 6, and whatever
  // 4 or 5 could tag no longer matches.
  const std::uint64_t search = ++search_;
  model_->Clear();
  directions_.Reset();
  outcome_.reset();
  std::optional<core::PhoneBookMatcher> phone_book;
  // Without the phone book function the optional stays empty and the job gets no matcher.
  if (state_.SystemSettings.get()->FuncControl.PhoneBookEnable)
    phone_book.emplace(state_.PhoneBook.Matcher());
  // The job's callbacks run on its thread: they only queue their data to
  // this page's thread, where a batch of an older search is dropped.
  job_ = std::make_unique<core::records::SearchJob>(
      recorder_.CallLog(), panel_->Conditions(line_mode_), std::move(phone_book),
      [this, search](std::vector<core::ACallLogInfo>&& batch) {
        // Shared ownership lets the queued call be copied without copying the rows; BatchArrived
        // receives them by a move.
        auto rows = std::make_shared<std::vector<core::ACallLogInfo>>(std::move(batch));
        QMetaObject::invokeMethod(
            this, [this, search, rows] { BatchArrived(search, std::move(*rows)); },
            Qt::QueuedConnection);
      },
      [this, search](const core::records::SearchOutcome& outcome) {
        // The outcome is captured by value because the reference need not outlive the callback.
        // Being queued, even a search that ends at once is handled only when control is back in
        // the event loop, after job_ has been set.
        QMetaObject::invokeMethod(
            this, [this, search, outcome] { SearchEnded(search, outcome); }, Qt::QueuedConnection);
      });
  UpdateStatus();
}

void TSearchRecFrame::StopSearch() {
  // Cancels and joins; what it had queued is dropped by its number.
  job_.reset();
  // Raised even when no job was running. Numbers may therefore have gaps, which does no harm
  // because they are only compared for equality.
  ++search_;
}

void TSearchRecFrame::BatchArrived(std::uint64_t search, std::vector<core::ACallLogInfo> batch) {
  if (search != search_) return;
  model_->Append(std::move(batch));
}

// Runs after the search's batches, since calls queued from one thread to one receiver keep their
// order, so the model holds all delivered rows by now.
void TSearchRecFrame::SearchEnded(std::uint64_t search, core::records::SearchOutcome outcome) {
  if (search != search_) return;
  // Must come before UpdateStatus, which shows the searching text as long as job_ is set. The
  // reset waits for the job's thread, so it has to happen on this thread and not in the callback.
  job_.reset();
  outcome_ = std::move(outcome);
  FitColumnsToContents(*lvCalls_);
  UpdateStatus();
}

// The first matching state wins: running, complete, then failed. No outcome, or a cancelled one,
// leaves both text and tooltip empty. The total is the model's present count, which is why
// recordsRemoved is connected here.
void TSearchRecFrame::UpdateStatus() {
  QString text;
  QString hint;
  if (job_) {
    text = Text(TextId::MsgSearching);
  } else if (outcome_ && outcome_->Complete()) {
    text = ToQString(core::FormatText((*state_.Texts.get())[TextId::MsgTotalRecord],
                                      {static_cast<std::int64_t>(model_->RecordCount())}));
  } else if (outcome_ && outcome_->status != core::records::SearchOutcome::Status::kCancelled) {
    // The rows shown, if any, are not the whole result.
    text = Text(TextId::LogOperationFail);
    hint = ToQString(outcome_->error);
  }
  statusBarSearch_->setText(text);
  statusBarSearch_->setToolTip(hint);
}

QString TSearchRecFrame::StatusText() const {
  return statusBarSearch_->text();
}

void TSearchRecFrame::ColumnClick(int column, bool by_user) {
  if (column < 0 || column >= model_->columnCount()) return;
  const BusyCursor busy;
  // A user's click flips the column's stored direction and sorts by the result; a call from code
  // sorts by the direction as stored, so that SortByColumn gets exactly what it asked for.
  const bool ascending = by_user ? directions_.Toggle(column) : directions_.Ascending(column);
  model_->Sort(column, ascending);
  if (SortMarked) SortMarked(column, ascending);
}

void TSearchRecFrame::SortByColumn(int column, bool ascending) {
  // This limit is the size of the direction table, not the number of columns shown. For a column
  // inside the table but beyond the shown ones the direction is stored, and ColumnClick then
  // returns without sorting.
  if (column < 0 || column >= core::records::ColumnSortDirections::kColumns) return;
  directions_.Set(column, ascending);
  ColumnClick(column, false);
}

// A click beyond the last header section gives column -1 and opens no menu.
void TSearchRecFrame::ColumnRightClick(int column, const QPoint& global) {
  if (column < 0 || column >= model_->columnCount()) return;
  const auto set = state_.CallColumnSet.get();
  const auto shown = set->ShownColumns();
  const std::string caption = static_cast<std::size_t>(column) < shown.size()
                                  ? shown[static_cast<std::size_t>(column)].Caption
                                  : std::string();
  NodeSortByColumn_->setText(
      ToQString(core::FormatText((*state_.Texts.get())[TextId::CaptionSortByColumn], {caption})));
  // Kept for the menu's sort entry, which is triggered later and carries no column of its own.
  right_clicked_column_ = column;
  RightClickColumnPopupMenu_->popup(global);
}

void TSearchRecFrame::SetLineFilterMode(LineFilterMode mode) {
  // Set first, as FillLineAgentList reads it; the next RunSearch also passes it on with the
  // conditions.
  line_mode_ = mode;
  const BusyCursor busy;
  FillLineAgentList();
}

// Fills the panel's list for the current mode, replacing the items of the mode before.
void TSearchRecFrame::FillLineAgentList() {
  QStringList items;
  switch (line_mode_) {
    case LineFilterMode::kChannel: {
      const int count = state_.ChannelTable.ChannelCount.load();
      // Channels are listed from 1, so a count of 4 gives "1" to "4", while CopyChannel in the
      // next case counts from 0.
      for (int c = 1; c <= count; ++c)
        items.push_back(QString::number(c));
      panel_->SetLineList(line_mode_, Text(TextId::MsgSelChannel), items);
      return;
    }
    case LineFilterMode::kLineName: {
      const int count = state_.ChannelTable.ChannelCount.load();
      for (int c = 0; c < count; ++c) {
        const auto channel = state_.CopyChannel(c);
        if (!channel) continue;
        const QString name = ToQString(channel->LinePro.LineName).trimmed();
        // Channels that share a name give one entry, at the place of the first. Names are compared
        // after trimming and with case, so "Sales " and "Sales" are one entry but "sales" is
        // another.
        if (!name.isEmpty() && !items.contains(name)) items.push_back(name);
      }
      panel_->SetLineList(line_mode_, Text(TextId::MsgSelLineDescription), items);
      return;
    }
    case LineFilterMode::kAgentName:
      // Channel numbers or line names are no agent names: the list starts
      // empty and stays so without an agent file.
      panel_->SetLineList(line_mode_, Text(TextId::MsgSelAgent), {});
      LoadAgentNames(-1);
      FillDepartmentCombo();
      return;
  }
}

std::filesystem::path TSearchRecFrame::AgentsFile() const {
  return state_.AppDir / core::kSystemFolder / "Agents.dat";
}

void TSearchRecFrame::LoadAgentNames(long long depart_id) {
  const auto names = core::AgentNamesByName(AgentsFile(), depart_id);
  // No result leaves the list as it was, whereas an empty result goes on and empties it.
  if (!names) return;
  QStringList items;
  for (const std::string& name : *names)
    items.push_back(ToQString(name));
  panel_->SetLineItems(items);
}

void TSearchRecFrame::FillDepartmentCombo() {
  // Filling the combo can change its current index, and the handler in CreateComponents would then
  // load agent names for each change. The flag holds it off until names and ids are both in place.
  filling_departments_ = true;
  QStringList names{Text(TextId::CaptionAllDepartment)};
  // Runs parallel to the names: entry n of one belongs to entry n of the other. The first entry,
  // -1, stands for all departments and is there even when none can be loaded.
  QList<long long> ids{-1};
  if (const auto departments = core::LoadDepartments(AgentsFile())) {
    for (const core::Department& d : *departments) {
      names.push_back(ToQString(d.DepartmentName));
      ids.push_back(d.ID);
    }
  }
  panel_->SetDepartments(names, ids);
  filling_departments_ = false;
}

void TSearchRecFrame::SelectAll() {
  lvCalls_->selectAll();
}

void TSearchRecFrame::SelectPrevious() {
  MoveSelection(-1);
}

void TSearchRecFrame::SelectNext() {
  MoveSelection(1);
}

// Moves the topmost selected row by one step and leaves other selected rows alone. With rows 3 and
// 5 selected, a step of 1 gives 4 and 5, and the next step leaves only 5. With nothing selected it
// starts from the current row, and does nothing if there is none.
void TSearchRecFrame::MoveSelection(int step) {
  QItemSelectionModel* selection = lvCalls_->selectionModel();
  const int rows = model_->rowCount();
  const QModelIndexList selected = selection->selectedRows();
  int from = -1;
  if (selected.isEmpty()) {
    const QModelIndex current = lvCalls_->currentIndex();
    if (!current.isValid()) return;
    from = current.row();
  } else {
    // selectedRows promises no order, so the topmost row has to be searched for.
    from = std::min_element(
               selected.begin(), selected.end(),
               [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); })
               ->row();
  }
  // A selected or current row exists at this point, so rows is at least 1 and the clamp's bounds
  // are in order.
  const int to = std::clamp(from + step, 0, rows - 1);
  if (!selected.isEmpty()) {
    // At the first or last row the selection stays. Without a selection the move goes on even if
    // to equals from, so stepping up from current row 0 selects row 0.
    if (to == from) return;
    selection->select(model_->index(from, 0),
                      QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  }
  const QModelIndex target = model_->index(to, 0);
  selection->select(target, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // NoUpdate moves only the current index; the default behaviour of a view's current change could
  // drop the other selected rows.
  selection->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
  lvCalls_->scrollTo(target);
  lvCalls_->setFocus();
}

// Looks the text up at each call, so it follows the loaded language, but a caption already set
// stays until it is set again.
QString TSearchRecFrame::Text(TextId id) const {
  return ToQString((*state_.Texts.get())[id]);
}

}  // namespace kelvane::desktop
