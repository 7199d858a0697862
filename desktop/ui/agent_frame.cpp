/*
 * Runs the page that searches and edits agents, departments, seating templates and the automatic
 * seating rules. Agents, departments and templates live in the database file file_, and the list
 * models mirror its rows, so edits go to the file before the list shows them; the rules are read
 * from and saved through state_. InitFrame loads departments, templates and agent choices, and
 * ShowFrame then runs the agent search. Edits on one tab set departments_changed_ or
 * agents_changed_, and TabChanged uses these flags to refresh the other tabs when they open.
 * Positions in the template list map to database ids through template_ids_, which must keep the
 * same order.
 */
#include "agent_frame.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTime>
#include <QTimeEdit>
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <system_error>

#include "agent_list_model.h"
#include "busy_cursor.h"
#include "common_dialogs.h"
#include "core/config/home_folder.h"
#include "core/config/language_file.h"
#include "core/config/settings.h"
#include "core/config/text_format.h"
#include "core/config/time_texts.h"
#include "core/db/agent_table.h"
#include "core/db/department_table.h"
#include "core/db/small_databases.h"
#include "core/recorder/recorder.h"
#include "core/seating/seating_templates.h"
#include "core/state/core_state.h"
#include "department_list_model.h"
#include "fit_to_texts.h"
#include "new_edit_agent_form.h"
#include "qt_text.h"
#include "seat_list_model.h"
#include "ui_agent_frame.h"

namespace kelvane::desktop {
namespace {

using core::TextId;

// The log level of a deletion.
constexpr int kDeletedLogLevel = 2;

// A check that fails, for example on a denied folder, counts as "not there" instead of throwing,
// so callers take their no-file path.
bool FileExists(const std::filesystem::path& file) {
  std::error_code ec;
  return std::filesystem::exists(file, ec);
}

// Keeps two cases apart: an unticked condition has no value, while a ticked one with a blank field
// is an empty string. A ticked field holding " 12 " gives "12".
std::optional<std::string> TickedText(bool ticked, const QString& text) {
  if (!ticked) return std::nullopt;
  return ToUtf8(text.trimmed());
}

// Names the templates that "<default> n" may take.
constexpr int kNumberedTemplateNames = 100;
// The rules are stored with two-digit 24-hour fields, so five past nine in the evening becomes
// "21:05:00"; TimeOfText turns the stored text back into a time.
constexpr const char* kTimeFormat = "HH:mm:ss";

// Tells the page which item of the template list opens its in-place editor.
class EditorWatch : public QStyledItemDelegate {
 public:
  // The list is made the parent because setItemDelegate does not take ownership; the delegate is
  // deleted together with the list it points to.
  EditorWatch(QListWidget* list, std::function<void(QListWidgetItem*)> showing)
      : QStyledItemDelegate(list), list_(list), showing_(std::move(showing)) {}

  // Runs when an in-place editor opens, before the operator can type, so the callback still sees
  // the old text. The editor itself is the standard one.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    if (QListWidgetItem* item = list_->item(index.row())) showing_(item);
    return QStyledItemDelegate::createEditor(parent, option, index);
  }

 private:
  QListWidget* list_;
  std::function<void(QListWidgetItem*)> showing_;
};

// The controls of one time section of the rules tab.
struct SectionControls {
  QCheckBox* check;
  QTimeEdit* from;
  QTimeEdit* to;
  QComboBox* temp;
};

// The order is part of the contract: entry k belongs to TimeSec[k] of the settings and to entry k
// of TemplateCombos. The pointers are borrowed from the form and stay valid as long as it does.
std::array<SectionControls, 4> TimeSections(const Ui::AgentFrame& ui) {
  return {{{ui.checkTimeSection1, ui.DTTimeSec1From, ui.DTTimeSec1To, ui.comboTempTS1},
           {ui.checkTimeSection2, ui.DTTimeSec2From, ui.DTTimeSec2To, ui.comboTempTS2},
           {ui.checkTimeSection3, ui.DTTimeSec3From, ui.DTTimeSec3To, ui.comboTempTS3},
           {ui.checkTimeSection4, ui.DTTimeSec4From, ui.DTTimeSec4To, ui.comboTempTS4}}};
}

// A text "hh:nn:ss" as a time; midnight when it is not one.
QTime TimeOfText(const std::string& text) {
  // The seconds count from midnight, so a text that yields 3723 becomes 01:02:03. An unreadable
  // text falls back to 0 seconds, which keeps the time edits filled with a valid time.
  return QTime(0, 0).addSecs(core::TimeStrToSecondsChecked(text).value_or(0));
}

}  // namespace

// Members are initialised in the order of their declaration, and file_ is built from state_, so
// state_ must stay declared ahead of it. The recorder and the agent form belong to the caller. The
// captions given here serve until translated ones replace them.
TMyAgentFrame::TMyAgentFrame(core::Recorder& recorder, TFormNewEditAgent& agent_form,
                             QWidget* parent)
    : MainPage(parent),
      ui_(std::make_unique<Ui::AgentFrame>()),
      recorder_(recorder),
      state_(recorder.State()),
      agent_form_(&agent_form),
      file_(state_.AppDir / core::kSystemFolder / "Agents.dat"),
      agent_deleted_text_(QStringLiteral("删除掉 %d 条座席信息")),
      department_empty_text_(QStringLiteral("部门名称不能为空!")),
      default_template_name_(QStringLiteral("座位模板")),
      seating_del_question_(QStringLiteral("您确定要删除座位模板 '%s' 吗？")),
      col_seating_chan_(QStringLiteral("通道")),
      col_seating_line_(QStringLiteral("线路名称")),
      col_seating_agent_id_(QStringLiteral("座席工号")),
      col_seating_agent_name_(QStringLiteral("座席姓名")),
      col_seating_note_(QStringLiteral("备注")) {
  ui_->setupUi(this);
  agents_ = new AgentListModel(this);
  departments_ = new DepartmentListModel(this);
  agents_->SetHeaders({QStringLiteral("座席工号"), QStringLiteral("座席姓名"),
                       QStringLiteral("所属部门"), QStringLiteral("IP地址"),
                       QStringLiteral("备注")});
  departments_->SetHeaders(
      {QStringLiteral("序号"), QStringLiteral("部门名称"), QStringLiteral("备注")});
  // setModel gives a view the selection model that ConnectComponents and ConnectSeating connect
  // to, so the models must be set before those calls. Setting another model later would bring a
  // new selection model without these connections.
  ui_->lvAgent->setModel(agents_);
  ui_->lvDepart->setModel(departments_);
  seats_ = new SeatListModel(this);
  UpdateSeatingHeaders();
  ui_->lvSeating->setModel(seats_);
  for (QTreeView* list : {ui_->lvAgent, ui_->lvDepart, ui_->lvSeating})
    FitColumnsToContents(*list);
  // The hook lets the page note a template's name before it is edited, which is how a real rename
  // is told from an edit that changes nothing.
  ui_->listSeatingTemp->setItemDelegate(new EditorWatch(
      ui_->listSeatingTemp, [this](QListWidgetItem* item) { listSeatingTempShowingEditor(item); }));
  msg_ = new MsgForm(state_.Texts, this);
  conf_ = new ConfForm(state_.Texts, this);
  // A translated tab caption (the page's window title) shows on its tab.
  for (QWidget* tab : {ui_->tabAgentInfo, ui_->tabSeating, ui_->tabParams, ui_->tabDepartment})
    tab->installEventFilter(this);
  // The form keeps this callback and may outlive the page. QPointer turns null when the page is
  // destroyed, and the lookup then answers -1 instead of reaching a dead object.
  agent_form.DepartIDOfName = [page = QPointer<TMyAgentFrame>(this)](const QString& name) {
    return page ? page->DepartIDOfName(name) : -1;
  };
  ConnectComponents();
}

TMyAgentFrame::~TMyAgentFrame() = default;

void TMyAgentFrame::ConnectComponents() {
  connect(ui_->btnSearchParams, &QPushButton::clicked, this, [this] { ShowSearchPanel(true); });
  connect(ui_->btnClosePanelParam, &QPushButton::clicked, this, [this] { ShowSearchPanel(false); });
  for (QCheckBox* check :
       {ui_->checkByAgentID, ui_->checkByName, ui_->checkByNote, ui_->checkByDepartment})
    connect(check, &QCheckBox::toggled, this, &TMyAgentFrame::UpdateSearchFields);
  connect(ui_->btnSearch, &QPushButton::clicked, this, &TMyAgentFrame::RunSearch);
  connect(ui_->lvAgent->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TMyAgentFrame::UpdateAgentButtons);
  // A model reset drops the selection without a selectionChanged signal. Without this connection
  // Edit and Delete would stay enabled after a new search had emptied the selection.
  connect(agents_, &QAbstractItemModel::modelReset, this, &TMyAgentFrame::UpdateAgentButtons);
  connect(agents_, &QAbstractItemModel::rowsRemoved, this, &TMyAgentFrame::UpdateAgentButtons);
  connect(ui_->btnNew, &QPushButton::clicked, this, &TMyAgentFrame::btnNewClick);
  connect(ui_->btnEdit, &QPushButton::clicked, this, &TMyAgentFrame::btnEditClick);
  connect(ui_->lvAgent, &QTreeView::doubleClicked, this, &TMyAgentFrame::btnEditClick);
  connect(ui_->btnDel, &QPushButton::clicked, this, &TMyAgentFrame::DeleteSelected);

  connect(ui_->lvDepart->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TMyAgentFrame::UpdateDepartButtons);
  connect(departments_, &QAbstractItemModel::modelReset, this, &TMyAgentFrame::UpdateDepartButtons);
  connect(ui_->lvDepart, &QTreeView::doubleClicked, this, &TMyAgentFrame::CopyDepartRowToFields);
  // Adding needs just a name, so its button follows the text, whereas Edit and Delete follow the
  // selected row. A name of blanks alone leaves the button disabled.
  connect(ui_->editDepartName, &QLineEdit::textChanged, this, [this](const QString& text) {
    ui_->btnNewDepart->setEnabled(!text.trimmed().isEmpty());
  });
  connect(ui_->btnNewDepart, &QPushButton::clicked, this, &TMyAgentFrame::btnNewDepartClick);
  connect(ui_->btnEditDepart, &QPushButton::clicked, this, &TMyAgentFrame::btnEditDepartClick);
  connect(ui_->btnDelDepart, &QPushButton::clicked, this, &TMyAgentFrame::btnDelDepartClick);
  connect(ui_->PageControl1, &QTabWidget::currentChanged, this, &TMyAgentFrame::TabChanged);
  ConnectSeating();
}

void TMyAgentFrame::ConnectSeating() {
  connect(this, &TMyAgentFrame::SeatingCaptionsChanged, this, &TMyAgentFrame::UpdateSeatingHeaders);
  connect(ui_->listSeatingTemp, &QListWidget::itemSelectionChanged, this,
          &TMyAgentFrame::listSeatingTempClick);
  // itemChanged also fires when code changes an item, not just after typing, so the handler
  // compares names before it writes to the file.
  connect(ui_->listSeatingTemp, &QListWidget::itemChanged, this,
          &TMyAgentFrame::listSeatingTempItemChanged);
  connect(ui_->btnAddSeatingTemp, &QPushButton::clicked, this,
          &TMyAgentFrame::btnAddSeatingTempClick);
  connect(ui_->btnDelSeatingTemp, &QPushButton::clicked, this,
          &TMyAgentFrame::btnDelSeatingTempClick);
  connect(ui_->btnApplySeatingTemp, &QPushButton::clicked, this,
          &TMyAgentFrame::btnApplySeatingTempClick);
  connect(ui_->lvSeating->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TMyAgentFrame::lvSeatingClick);
  connect(ui_->btnAddChanInfo, &QPushButton::clicked, this, &TMyAgentFrame::btnAddChanInfoClick);
  connect(ui_->btnDelChanInfo, &QPushButton::clicked, this, &TMyAgentFrame::btnDelChanInfoClick);
  connect(ui_->btnModifyChanInfo, &QPushButton::clicked, this,
          &TMyAgentFrame::btnModifyChanInfoClick);
  connect(ui_->comboSeatingAgentID, &QComboBox::currentIndexChanged, this,
          &TMyAgentFrame::comboSeatingAgentIDChange);
  connect(ui_->comboSeatingAgentName, &QComboBox::currentIndexChanged, this,
          &TMyAgentFrame::comboSeatingAgentNameChange);
  // clicked reports the operator's action and is not emitted by setChecked, so tabParamsShow can
  // fill these controls without setting off their handlers.
  connect(ui_->checkAutoApplySeatingTemp, &QCheckBox::clicked, this,
          &TMyAgentFrame::checkAutoApplySeatingTempClick);
  connect(ui_->radioApplyTempByHours, &QRadioButton::clicked, this,
          &TMyAgentFrame::radioApplyTempByHoursClick);
  connect(ui_->radioApplyTempByWeek, &QRadioButton::clicked, this,
          &TMyAgentFrame::radioApplyTempByWeekClick);
  const QCheckBox* sections[] = {ui_->checkTimeSection1, ui_->checkTimeSection2,
                                 ui_->checkTimeSection3, ui_->checkTimeSection4};
  // k is captured by value, so each connection keeps its own section number from 0 to 3, the index
  // that TimeSections uses.
  for (int k = 0; k < 4; ++k)
    connect(sections[k], &QCheckBox::clicked, this, [this, k] { checkTimeSectionClick(k); });
  connect(ui_->btnSaveAutoSeatingRules, &QPushButton::clicked, this,
          &TMyAgentFrame::btnSaveAutoSeatingRulesClick);
}

void TMyAgentFrame::InitFrame() {
  ui_->PageControl1->setCurrentWidget(ui_->tabAgentInfo);
  for (QCheckBox* check :
       {ui_->checkByAgentID, ui_->checkByName, ui_->checkByNote, ui_->checkByDepartment})
    check->setChecked(false);
  ShowSearchPanel(true);
  ui_->btnNew->setEnabled(true);
  ui_->btnEdit->setEnabled(false);
  ui_->btnDel->setEnabled(false);
  UpdateSearchFields();
  ui_->btnNewDepart->setEnabled(false);
  ui_->btnEditDepart->setEnabled(false);
  ui_->btnDelDepart->setEnabled(false);
  // The order matters here: the department combos are filled from the loaded model, so loading
  // comes first. The flag is cleared afterwards because the combos then match the list.
  LoadDepartments();
  FillDepartmentCombos();
  departments_changed_ = false;
  ui_->btnModifyChanInfo->setEnabled(false);
  LoadTemplates();
  LoadAgentChoices();
}

// Replaces the two message texts and the headers of the agent and department lists. The deletion
// text is a pattern that DeleteSelected fills with a count, so a translation has to keep the
// placeholder.
void TMyAgentFrame::TranslateCaptions(const core::TLanguageFile& language) {
  const auto text = [&language](const char* key) { return ToQString(language.GetText(key)); };
  agent_deleted_text_ = text("Log.AgentDeleted");
  department_empty_text_ = text("Log.DepartmentIsEmpty");
  agents_->SetHeaders({text("ColAgent.AgentID"), text("ColAgent.AgentName"),
                       text("ColAgent.Department"), text("ColAgent.IPAddr"),
                       text("ColAgent.Note")});
  departments_->SetHeaders({text("ColDepart.No"), text("ColDepart.Name"), text("ColDepart.Note")});
}

// Watches the four tab pages, where the constructor installed it, and copies a changed window
// title to the matching tab. indexOf gives -1 for a widget that is not a page. The event goes on
// to the base class, so the page still handles it normally.
bool TMyAgentFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowTitleChange) {
    if (auto* tab = qobject_cast<QWidget*>(watched)) {
      const int index = ui_->PageControl1->indexOf(tab);
      if (index >= 0) ui_->PageControl1->setTabText(index, tab->windowTitle());
    }
  }
  return MainPage::eventFilter(watched, event);
}

void TMyAgentFrame::ShowSearchPanel(bool shown) {
  ui_->panelParam->setVisible(shown);
  ui_->btnSearchParams->setEnabled(!shown);
}

// An unticked field keeps its text but takes no part in a search, since RunSearch goes by the tick
// and not by what the field holds. Ticking it again brings the old text back into use.
void TMyAgentFrame::UpdateSearchFields() {
  ui_->editAgentID->setEnabled(ui_->checkByAgentID->isChecked());
  ui_->editName->setEnabled(ui_->checkByName->isChecked());
  ui_->editNote->setEnabled(ui_->checkByNote->isChecked());
  ui_->comboDepartment->setEnabled(ui_->checkByDepartment->isChecked());
}

// Several selected rows enable both buttons, though they act differently: Edit opens the topmost
// selected row and Delete takes the whole selection.
void TMyAgentFrame::UpdateAgentButtons() {
  const bool selected = ui_->lvAgent->selectionModel()->hasSelection();
  ui_->btnEdit->setEnabled(selected);
  ui_->btnDel->setEnabled(selected);
}

void TMyAgentFrame::UpdateDepartButtons() {
  const bool selected = ui_->lvDepart->selectionModel()->hasSelection();
  ui_->btnEditDepart->setEnabled(selected);
  ui_->btnDelDepart->setEnabled(selected);
}

void TMyAgentFrame::UpdateStatus() {
  ui_->StatusBar1->showMessage(ToQString(
      core::FormatText((*state_.Texts.get())[TextId::MsgTotalRecord], {agents_->rowCount()})));
}

void TMyAgentFrame::RunSearch() {
  const BusyCursor busy;
  // The list is emptied before the file is touched, so results of an earlier search do not remain
  // when the file is missing or cannot be read.
  agents_->Reset({});
  if (!FileExists(file_)) {
    UpdateStatus();
    return;
  }
  core::AgentSearch search;
  search.AgentIDContains = TickedText(ui_->checkByAgentID->isChecked(), ui_->editAgentID->text());
  search.NameContains = TickedText(ui_->checkByName->isChecked(), ui_->editName->text());
  search.CommentContains = TickedText(ui_->checkByNote->isChecked(), ui_->editNote->text());
  if (ui_->checkByDepartment->isChecked())
    search.DepartID = DepartIDOfName(ui_->comboDepartment->currentText());
  const auto found = core::SearchAgents(file_, search);
  if (!found) return;  // a file that cannot be read ends the search silently
  std::vector<AgentListModel::Row> rows;
  rows.reserve(found->size());
  // Department names are looked up in the loaded department list, so that list must be filled
  // before a search. The record ID and department ID travel with the row because editing and
  // deleting go by them, not by the texts shown.
  for (const core::AgentRecord& a : *found) {
    rows.push_back({ToQString(a.AgentID), ToQString(a.AgentName), DepartNameOfID(a.DepartID),
                    ToQString(a.IPAddress), ToQString(a.Comment), a.ID, a.DepartID});
  }
  agents_->Reset(std::move(rows));
  UpdateStatus();
}

// The selection model promises no row order, so the rows are sorted upwards. Clicking rows 5, 2
// and 7 gives 2, 5, 7, and btnEditClick then opens row 2.
std::vector<int> TMyAgentFrame::SelectedAgentRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : ui_->lvAgent->selectionModel()->selectedRows())
    rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Changes reach two places: the flag makes the seating tab reload its agent combos when it is next
// opened, and the recorder is told straight away.
void TMyAgentFrame::AgentsWereChanged() {
  agents_changed_ = true;
  recorder_.AgentsChanged();
}

void TMyAgentFrame::btnNewClick() {
  if (!agent_form_) return;
  agent_form_->IsNew = true;
  // The search runs again with the current conditions instead of appending a row, so a new agent
  // that does not meet them stays out of the list.
  if (agent_form_->exec() == QDialog::Accepted) RunSearch();
  AgentsWereChanged();
}

void TMyAgentFrame::btnEditClick() {
  const std::vector<int> selected = SelectedAgentRows();
  if (selected.empty() || !agent_form_) return;
  const int row = selected.front();
  const AgentListModel::Row r = agents_->At(row);  // a copy: the list may change meanwhile
  agent_form_->AgentID = r.AgentID.trimmed();
  agent_form_->AgentName = r.AgentName.trimmed();
  // The name comes from the department list by ID and not from the row's text, which dates from
  // the last search. A department renamed since then therefore appears under its new name.
  agent_form_->DepartmentName = DepartNameOfID(r.DepartID);
  agent_form_->IPAddress = r.IPAddress.trimmed();
  agent_form_->Comment = r.Comment.trimmed();
  agent_form_->ID = r.ID;
  agent_form_->IsNew = false;
  if (agent_form_->exec() != QDialog::Accepted) return;
  // Starting from the old row keeps the record ID. The form hands back a department name but no
  // ID, so the ID is looked up again; otherwise a later edit would open with the old department.
  AgentListModel::Row changed = r;
  changed.AgentID = agent_form_->AgentID;
  changed.AgentName = agent_form_->AgentName;
  changed.Department = agent_form_->DepartmentName;
  changed.IPAddress = agent_form_->IPAddress;
  changed.Comment = agent_form_->Comment;
  changed.DepartID = DepartIDOfName(agent_form_->DepartmentName);
  agents_->SetRow(row, std::move(changed));
  AgentsWereChanged();
}

void TMyAgentFrame::DeleteSelected() {
  const std::vector<int> selected = SelectedAgentRows();
  if (selected.empty()) return;
  const auto texts = state_.Texts.get();
  const int count = static_cast<int>(selected.size());
  const QString question =
      count == 1 ? ToQString((*texts)[TextId::LogConfirmDelRecord])
                 : ToQString(core::FormatText((*texts)[TextId::LogConfirmDelRecords], {count}));
  if (!Ask(question) || !FileExists(file_)) return;
  AgentsWereChanged();
  std::vector<long long> ids;
  // Row numbers are turned into record IDs while the list is unchanged; the same row numbers serve
  // again for RemoveRows once the file has been updated.
  for (const int row : selected)
    ids.push_back(agents_->At(row).ID);
  std::optional<int> deleted;
  {
    // The block ends the busy cursor before a message box can open. An empty result means failure,
    // and the rows then stay in the list.
    const BusyCursor busy;
    deleted = core::DeleteAgents(file_, ids);
  }
  if (!deleted) {
    ShowMessage(true, ToQString((*texts)[TextId::LogOperationFail]));
    return;
  }
  agents_->RemoveRows(selected);
  UpdateStatus();
  // The log gets the number the file reports as deleted, which can differ from the number selected
  // if records had already gone.
  state_.logs.LogMessage(core::FormatText(ToUtf8(agent_deleted_text_), {*deleted}),
                         kDeletedLogLevel);
}

void TMyAgentFrame::LoadDepartments() {
  std::vector<core::Department> rows;
  if (FileExists(file_)) {
    // A file that cannot be read leaves the list empty.
    if (auto loaded = core::LoadDepartments(file_)) rows = std::move(*loaded);
  }
  departments_->Reset(std::move(rows));
}

// Returns -1 when nothing is selected, and callers must test for that before they use the result
// as an index.
int TMyAgentFrame::SelectedDepartRow() const {
  const QModelIndexList rows = ui_->lvDepart->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

// A double click brings the row into the edit fields. btnEditDepartClick does not remember which
// row that was: it writes the fields into the row selected when the button is pressed.
void TMyAgentFrame::CopyDepartRowToFields() {
  const int row = SelectedDepartRow();
  if (row < 0) return;
  const core::Department& d = departments_->Departments()[static_cast<std::size_t>(row)];
  ui_->editDepartName->setText(ToQString(d.DepartmentName));
  ui_->editDepartComment->setText(ToQString(d.Comment));
}

void TMyAgentFrame::btnNewDepartClick() {
  const QString name = ui_->editDepartName->text().trimmed();
  if (name.isEmpty()) {
    Warn(department_empty_text_);
    ui_->editDepartName->setFocus();
    return;
  }
  if (!core::InsertDepartment(file_, ToUtf8(name),
                              ToUtf8(ui_->editDepartComment->text().trimmed()))) {
    ShowMessage(true, ToQString((*state_.Texts.get())[TextId::LogOperationFail]));
    return;
  }
  // The list is read again instead of being extended by hand, because later edits and deletions
  // need the ID the file holds for the new department.
  LoadDepartments();
  ui_->editDepartName->clear();
  ui_->editDepartComment->clear();
  departments_changed_ = true;
}

void TMyAgentFrame::btnEditDepartClick() {
  const int row = SelectedDepartRow();
  if (row < 0) return;
  const QString name = ui_->editDepartName->text().trimmed();
  if (name.isEmpty()) {
    Warn(department_empty_text_);
    ui_->editDepartName->setFocus();
    return;
  }
  const auto texts = state_.Texts.get();
  const std::string comment = ToUtf8(ui_->editDepartComment->text().trimmed());
  const long long id = departments_->Departments()[static_cast<std::size_t>(row)].ID;
  if (!core::UpdateDepartment(file_, id, ToUtf8(name), comment)) {
    ShowMessage(true, ToQString((*texts)[TextId::LogOperationFail]));
    return;
  }
  // The list follows after the file has accepted the change, so a failed update leaves the old
  // values on show. Agents already listed keep the old department name until the next search.
  departments_->SetNameAndComment(row, ToUtf8(name), comment);
  ui_->editDepartName->clear();
  ui_->editDepartComment->clear();
  departments_changed_ = true;
  ShowMessage(false, ToQString((*texts)[TextId::LogOperationDone]));
}

void TMyAgentFrame::btnDelDepartClick() {
  const int row = SelectedDepartRow();
  if (row < 0) return;
  const auto texts = state_.Texts.get();
  if (!Ask(ToQString((*texts)[TextId::LogConfirmDelRecord]))) return;
  // With no file there is no record to delete, so the row simply leaves the list and no message
  // appears.
  if (!FileExists(file_)) {
    departments_->Remove(row);
    return;
  }
  const long long id = departments_->Departments()[static_cast<std::size_t>(row)].ID;
  if (!core::DeleteDepartment(file_, id)) {
    ShowMessage(true, ToQString((*texts)[TextId::LogOperationFail]));
    return;
  }
  departments_->Remove(row);
  departments_changed_ = true;
  ShowMessage(false, ToQString((*texts)[TextId::LogOperationDone]));
}

void TMyAgentFrame::FillDepartmentCombos() {
  QStringList names;
  for (const core::Department& d : departments_->Departments())
    names << ToQString(d.DepartmentName);
  ui_->comboDepartment->clear();
  ui_->comboDepartment->addItems(names);
  // Filling an empty combo makes its first item current. Setting -1 leaves no department chosen,
  // so the operator has to pick one on purpose.
  ui_->comboDepartment->setCurrentIndex(-1);
  if (agent_form_) agent_form_->SetDepartments(names);
}

void TMyAgentFrame::ShowFrame() {
  // The agents show whenever the page opens, as its conditions find them.
  RunSearch();
}

void TMyAgentFrame::TabChanged() {
  QWidget* tab = ui_->PageControl1->currentWidget();
  if (tab == ui_->tabSeating) tabSeatingShow();
  if (tab == ui_->tabParams) tabParamsShow();
  // Refilling the combos throws away the department chosen for the search, so it is done on return
  // to the agent tab and just when departments were edited in the meantime.
  if (tab != ui_->tabAgentInfo || !departments_changed_) return;
  departments_changed_ = false;
  FillDepartmentCombos();
}

// This lookup and the reverse one below read the loaded list and not the file, so they know the
// departments as of the last load or edit on this page.
long long TMyAgentFrame::DepartIDOfName(const QString& name) const {
  return core::DepartIDOfName(departments_->Departments(), ToUtf8(name));
}

QString TMyAgentFrame::DepartNameOfID(long long id) const {
  return ToQString(core::DepartNameOfID(departments_->Departments(), id));
}

void TMyAgentFrame::Warn(const QString& text) {
  msg_->ShowModal(ToQString((*state_.Texts.get())[TextId::MsgBoxAlerting]), text,
                  MessageKind::kWarning);
}

// The flag picks the title alone. A plain notice shares its title with Warn but does not pass the
// warning kind.
void TMyAgentFrame::ShowMessage(bool error, const QString& text) {
  const auto texts = state_.Texts.get();
  msg_->ShowModal(ToQString((*texts)[error ? TextId::MsgBoxError : TextId::MsgBoxAlerting]), text);
}

// Only the answer 1 counts as consent; whatever else the dialog reports is a no, so callers can
// stop on false.
bool TMyAgentFrame::Ask(const QString& question) {
  conf_->SetQuestion(question);
  conf_->exec();
  return conf_->Answer() == 1;
}

void TMyAgentFrame::UpdateSeatingHeaders() {
  seats_->SetHeaders({col_seating_chan_, col_seating_line_, col_seating_agent_id_,
                      col_seating_agent_name_, col_seating_note_});
}

// Turns the list position into a database id, with -1 for no template. With ids 7 and 9, position
// 1 gives 9, while positions -1 and 2 give -1.
long long TMyAgentFrame::CurrentTemplateID() const {
  if (current_template_ < 0 || current_template_ >= static_cast<int>(template_ids_.size()))
    return -1;
  return template_ids_[static_cast<std::size_t>(current_template_)];
}

int TMyAgentFrame::SelectedSeatRow() const {
  const QModelIndexList rows = ui_->lvSeating->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

void TMyAgentFrame::LoadTemplates() {
  {
    // Clearing the list would otherwise signal a selection change and run listSeatingTempClick
    // while the list and template_ids_ are out of step.
    const QSignalBlocker blocker(ui_->listSeatingTemp);
    ui_->listSeatingTemp->clear();
    template_ids_.clear();
    current_template_ = -1;
    seats_->Reset({});
    std::vector<core::SeatingTemplate> templates;
    // A file that cannot be read leaves the list empty.
    if (FileExists(file_)) templates = core::LoadTemplates(file_).value_or(templates);
    for (const core::SeatingTemplate& t : templates) {
      auto item = std::make_unique<QListWidgetItem>(ToQString(t.TempName));
      item->setFlags(item->flags() | Qt::ItemIsEditable);
      ui_->listSeatingTemp->addItem(item.release());  // the list owns its items
      // The id is added in the same pass as its item, which keeps position n in the list and entry
      // n here the same template.
      template_ids_.push_back(t.ID);
    }
  }
  ui_->btnDelSeatingTemp->setEnabled(ui_->listSeatingTemp->count() > 0);
}

void TMyAgentFrame::btnAddSeatingTempClick() {
  QString name = default_template_name_;
  // Takes the lowest free number: with 1 and 3 in use the new template gets 2. If numbers 1 to 100
  // are taken, the name stays the default without a number.
  for (int n = 1; n <= kNumberedTemplateNames; ++n) {
    const QString numbered = default_template_name_ + QLatin1Char(' ') + QString::number(n);
    if (ui_->listSeatingTemp->findItems(numbered, Qt::MatchExactly).isEmpty()) {
      name = numbered;
      break;
    }
  }
  const long long id = core::AddTemplate(file_, ToUtf8(name));
  if (id == -1) return;
  template_ids_.push_back(id);
  {
    const BusyCursor busy;
    // The seat rows are created for the number of channels at this moment; the template does not
    // follow later changes of that number by itself.
    core::AddEmptySeatRows(file_, id, state_.ChannelTable.ChannelCount.load());
  }
  auto owned = std::make_unique<QListWidgetItem>(name);
  owned->setFlags(owned->flags() | Qt::ItemIsEditable);
  QListWidgetItem* item = owned.get();
  {
    const QSignalBlocker blocker(ui_->listSeatingTemp);
    ui_->listSeatingTemp->addItem(owned.release());  // the list owns its items
  }
  // This fires the selection signal, and listSeatingTempClick then loads the template's seats. The
  // id and the seat rows must therefore be in place, and the signal blocker gone, by this point.
  ui_->listSeatingTemp->setCurrentItem(item);
  // The operator names it at once.
  ui_->listSeatingTemp->editItem(item);
}

void TMyAgentFrame::btnDelSeatingTempClick() {
  const QList<QListWidgetItem*> selected = ui_->listSeatingTemp->selectedItems();
  if (selected.isEmpty()) return;
  const int pos = ui_->listSeatingTemp->row(selected.front());
  if (pos < 0 || pos >= static_cast<int>(template_ids_.size())) return;
  const QString question = ToQString(
      core::FormatText(ToUtf8(seating_del_question_), {ToUtf8(selected.front()->text())}));
  if (!Ask(question)) return;
  if (!core::DeleteTemplate(file_, template_ids_[static_cast<std::size_t>(pos)])) {
    ShowMessage(true, ToQString((*state_.Texts.get())[TextId::LogOperationFail]));
    return;
  }
  // The id and the list item are removed at the same position; dropping just one would make the
  // later templates point to wrong ids.
  template_ids_.erase(template_ids_.begin() + pos);
  {
    // Taking an item out can make the list select a neighbour. With signals blocked and the
    // selection cleared, no other template gets loaded, and the lines below reset the page's state
    // by hand.
    const QSignalBlocker blocker(ui_->listSeatingTemp);
    std::unique_ptr<QListWidgetItem> taken(ui_->listSeatingTemp->takeItem(pos));
    ui_->listSeatingTemp->clearSelection();
  }
  current_template_ = -1;
  seats_->Reset({});
  ui_->btnDelSeatingTemp->setEnabled(false);
}

void TMyAgentFrame::listSeatingTempClick() {
  const QList<QListWidgetItem*> selected = ui_->listSeatingTemp->selectedItems();
  ui_->btnDelSeatingTemp->setEnabled(!selected.isEmpty());
  const int pos = selected.isEmpty() ? -1 : ui_->listSeatingTemp->row(selected.front());
  // The rename handler calls this too, so an unchanged position returns early and spares the file
  // another read. A new position first clears the seats, which leaves them empty when no template
  // is selected.
  if (pos == current_template_) return;
  seats_->Reset({});
  current_template_ = pos;
  const long long id = CurrentTemplateID();
  if (id != -1) LoadSeatRows(id);
}

void TMyAgentFrame::listSeatingTempShowingEditor(QListWidgetItem* item) {
  name_before_edit_ = item->text().trimmed();
}

void TMyAgentFrame::listSeatingTempItemChanged(QListWidgetItem* item) {
  const int pos = ui_->listSeatingTemp->row(item);
  if (pos < 0 || pos >= static_cast<int>(template_ids_.size())) return;
  const QString name = item->text().trimmed();
  // Names are compared without surrounding blanks, so adding a space to "Day" writes nothing. The
  // new name is then remembered, and a second signal for the same text does not write it again.
  if (name != name_before_edit_) {
    core::RenameTemplate(file_, template_ids_[static_cast<std::size_t>(pos)], ToUtf8(name));
    name_before_edit_ = name;
  }
  ui_->listSeatingTemp->setCurrentItem(item);
  // If setCurrentItem has already run this through the selection signal, the call finds the same
  // position and returns at once.
  listSeatingTempClick();
}

void TMyAgentFrame::btnApplySeatingTempClick() {
  if (ui_->listSeatingTemp->selectedItems().isEmpty() || seats_->rowCount() == 0) return;
  std::error_code ec;
  {
    const BusyCursor busy;
    // The rows on show are applied as a whole, whichever seat is selected. Success passes without
    // a message; a returned error leads to one of the two texts below.
    ec = recorder_.ApplySeatRows(seats_->Rows());
  }
  if (!ec) return;
  const auto texts = state_.Texts.get();
  const std::string linepro = (state_.AppDir / core::kSystemFolder / "linepro.ini").string();
  // The ini file refuses line breaks in a value.
  ShowMessage(true, ec == std::errc::invalid_argument
                        ? ToQString((*texts)[TextId::LogLineBreakInvalid])
                        : ToQString(core::FormatText((*texts)[TextId::LogSaveFileFailed],
                                                     {linepro, ec.message()})));
}

void TMyAgentFrame::LoadSeatRows(long long id) {
  std::vector<core::SeatRow> rows;
  if (FileExists(file_)) rows = core::LoadSeatRows(file_, id).value_or(rows);
  seats_->Reset(std::move(rows));
  // The new rows come without a selection, and changing a seat needs a selected row.
  ui_->btnModifyChanInfo->setEnabled(false);
}

void TMyAgentFrame::lvSeatingClick() {
  const int row = SelectedSeatRow();
  ui_->btnModifyChanInfo->setEnabled(row >= 0);
  // When the selection goes away the fields keep their last values; just the button is switched
  // off.
  if (row < 0) return;
  const core::SeatRow& seat = seats_->Rows()[static_cast<std::size_t>(row)];
  ui_->comboSeatingChan->setCurrentText(QString::number(seat.Chan));
  ui_->editSeatingLineID->setText(ToQString(seat.LineID));
  ui_->comboSeatingAgentID->setCurrentText(ToQString(seat.AgentID));
  ui_->comboSeatingAgentName->setCurrentText(ToQString(seat.AgentName));
  ui_->editSeatingLineComment->setText(ToQString(seat.Comment));
}

void TMyAgentFrame::btnAddChanInfoClick() {
  const long long id = CurrentTemplateID();
  if (id == -1) return;
  // Channels count from 1, so a template with 8 rows gets channel 9. The list grows only after the
  // file has taken the row.
  const int chan = seats_->rowCount() + 1;
  if (!core::AddOrDeleteSeatRow(file_, id, chan, true)) return;
  seats_->Append({chan, {}, {}, {}, {}});
}

void TMyAgentFrame::btnDelChanInfoClick() {
  const long long id = CurrentTemplateID();
  if (id == -1 || seats_->rowCount() == 0) return;
  // Always the last row, the highest channel, whichever row is selected.
  if (!core::AddOrDeleteSeatRow(file_, id, seats_->Rows().back().Chan, false)) return;
  seats_->RemoveLast();
}

void TMyAgentFrame::btnModifyChanInfoClick() {
  const long long id = CurrentTemplateID();
  const int row = SelectedSeatRow();
  if (id == -1 || row < 0) return;
  // The seat goes to the file under its position counted from 1, so the fifth row, index 4, is
  // written as 5.
  core::SeatRow seat{row + 1, ToUtf8(ui_->editSeatingLineID->text().trimmed()),
                     ToUtf8(ui_->comboSeatingAgentID->currentText().trimmed()),
                     ToUtf8(ui_->comboSeatingAgentName->currentText().trimmed()),
                     ToUtf8(ui_->editSeatingLineComment->text().trimmed())};
  if (!core::UpdateSeatRow(file_, id, seat)) {
    ShowMessage(true, ToQString((*state_.Texts.get())[TextId::LogOperationFail]));
    return;
  }
  // The list keeps the channel number it already showed, so an edit changes the four texts and not
  // the number.
  seat.Chan = seats_->Rows()[static_cast<std::size_t>(row)].Chan;
  seats_->SetRow(row, std::move(seat));
}

void TMyAgentFrame::LoadAgentChoices() {
  // Clearing and filling change the current index of a combo while the other still has a different
  // length. The flag keeps the two change handlers from copying such an index across.
  loading_agents_ = true;
  ui_->comboSeatingAgentID->clear();
  ui_->comboSeatingAgentName->clear();
  if (FileExists(file_)) {
    for (const core::AgentListEntry& a :
         core::ReadAgentList(file_).value_or(std::vector<core::AgentListEntry>{})) {
      ui_->comboSeatingAgentID->addItem(ToQString(a.AgentID));
      ui_->comboSeatingAgentName->addItem(ToQString(a.AgentName));
    }
  }
  loading_agents_ = false;
}

void TMyAgentFrame::comboSeatingAgentIDChange(int index) {
  // Both combos are filled in the same order, so one index means the same agent in both. The
  // handlers call each other, but setting an index that is already current sends no signal, and
  // the exchange ends there.
  if (!loading_agents_) ui_->comboSeatingAgentName->setCurrentIndex(index);
}

void TMyAgentFrame::comboSeatingAgentNameChange(int index) {
  if (!loading_agents_) ui_->comboSeatingAgentID->setCurrentIndex(index);
}

void TMyAgentFrame::tabSeatingShow() {
  // A reload discards the agent chosen in the combos, so it is skipped unless agents were changed
  // since the tab last loaded them.
  if (!agents_changed_) return;
  agents_changed_ = false;
  LoadAgentChoices();
}

// Entries 0 to 3 are the time sections and 4 to 10 the days from Monday to Sunday. Callers depend
// on this order: Wednesday is entry 6 and so DayTempID[2].
std::vector<QComboBox*> TMyAgentFrame::TemplateCombos() const {
  return {ui_->comboTempTS1, ui_->comboTempTS2,  ui_->comboTempTS3, ui_->comboTempTS4,
          ui_->comboTempMon, ui_->comboTempTues, ui_->comboTempWed, ui_->comboTempThur,
          ui_->comboTempFri, ui_->comboTempSat,  ui_->comboTempSun};
}

void TMyAgentFrame::tabParamsShow() {
  const core::AAutoSeatingParams p = state_.SystemSettings.get()->AutoSeatingParams;
  ui_->checkAutoApplySeatingTemp->setChecked(p.AutoApply);
  ui_->radioApplyTempByHours->setChecked(p.ByHoursOfDay);
  ui_->radioApplyTempByWeek->setChecked(!p.ByHoursOfDay);
  checkAutoApplySeatingTempClick();
  // The names come from the list on this page, so renamed templates show up, and in the same order
  // as template_ids_, so a combo index is also a template position.
  QStringList names;
  for (int i = 0; i < ui_->listSeatingTemp->count(); ++i)
    names << ui_->listSeatingTemp->item(i)->text();
  const auto sections = TimeSections(*ui_);
  for (std::size_t k = 0; k < 4; ++k) {
    sections[k].check->setChecked(p.TimeSec[k].Enable);
    sections[k].from->setTime(TimeOfText(p.TimeSec[k].From));
    sections[k].to->setTime(TimeOfText(p.TimeSec[k].To));
  }
  const std::vector<QComboBox*> combos = TemplateCombos();
  for (std::size_t i = 0; i < combos.size(); ++i) {
    const long long stored = i < 4 ? p.TimeSec[i].TempID : p.DayTempID[i - 4];
    // The settings hold template ids while a combo needs a position. With ids 7, 9 and 12, a
    // stored 9 selects index 1; the id of a deleted template is not found and leaves the combo
    // without a choice.
    const auto found = std::find(template_ids_.begin(), template_ids_.end(), stored);
    combos[i]->clear();
    combos[i]->addItems(names);
    combos[i]->setCurrentIndex(
        found == template_ids_.end() ? -1 : static_cast<int>(found - template_ids_.begin()));
  }
}

void TMyAgentFrame::checkAutoApplySeatingTempClick() {
  const bool on = ui_->checkAutoApplySeatingTemp->isChecked();
  ui_->radioApplyTempByHours->setEnabled(on);
  ui_->radioApplyTempByWeek->setEnabled(on);
  // Switching off disables both rule groups but keeps their contents. Switching on leaves it to
  // the chosen radio button's handler to enable one group and disable the other.
  if (!on) {
    ui_->groupApplyRule1->setEnabled(false);
    ui_->groupApplyRule2->setEnabled(false);
  } else if (ui_->radioApplyTempByHours->isChecked()) {
    radioApplyTempByHoursClick();
  } else {
    radioApplyTempByWeekClick();
  }
}

void TMyAgentFrame::radioApplyTempByHoursClick() {
  ui_->groupApplyRule1->setEnabled(true);
  ui_->groupApplyRule2->setEnabled(false);
  // Enabling the group alone does not settle its sections, since each has its own tick that
  // decides whether its times and template can be edited.
  for (int k = 0; k < 4; ++k)
    checkTimeSectionClick(k);
}

void TMyAgentFrame::radioApplyTempByWeekClick() {
  ui_->groupApplyRule1->setEnabled(false);
  ui_->groupApplyRule2->setEnabled(true);
}

// The number is used as an index without a check, so it must be from 0 to 3.
void TMyAgentFrame::checkTimeSectionClick(int section) {
  const auto controls = TimeSections(*ui_);
  const auto k = static_cast<std::size_t>(section);
  const bool on = controls[k].check->isChecked();
  controls[k].from->setEnabled(on);
  controls[k].to->setEnabled(on);
  controls[k].temp->setEnabled(on);
}

core::AAutoSeatingParams TMyAgentFrame::ReadSeatingRules() const {
  // Starting from the current settings keeps the values this tab does not set, including the
  // template ids of combos left without a choice.
  core::AAutoSeatingParams p = state_.SystemSettings.get()->AutoSeatingParams;
  p.AutoApply = ui_->checkAutoApplySeatingTemp->isChecked();
  p.ByHoursOfDay = ui_->radioApplyTempByHours->isChecked();
  // The two modes are stored as separate flags but come from one radio button, so exactly one of
  // them is true.
  p.ByDaysOfWeek = !p.ByHoursOfDay;
  const auto sections = TimeSections(*ui_);
  for (std::size_t k = 0; k < 4; ++k) {
    p.TimeSec[k].Enable = sections[k].check->isChecked();
    p.TimeSec[k].From = ToUtf8(sections[k].from->time().toString(QLatin1String(kTimeFormat)));
    p.TimeSec[k].To = ToUtf8(sections[k].to->time().toString(QLatin1String(kTimeFormat)));
  }
  const std::vector<QComboBox*> combos = TemplateCombos();
  for (std::size_t i = 0; i < combos.size(); ++i) {
    const int pos = combos[i]->currentIndex();
    // No choice keeps the stored template.
    if (pos < 0 || pos >= static_cast<int>(template_ids_.size())) continue;
    const auto id = static_cast<std::int32_t>(template_ids_[static_cast<std::size_t>(pos)]);
    // The first four combos belong to the time sections and the rest to the days: entry 5,
    // Tuesday, goes to DayTempID[1].
    if (i < 4)
      p.TimeSec[i].TempID = id;
    else
      p.DayTempID[i - 4] = id;
  }
  return p;
}

void TMyAgentFrame::btnSaveAutoSeatingRulesClick() {
  // The recorder's automatic seating follows the saved rules.
  if (const std::error_code ec = state_.SaveAutoSeating(ReadSeatingRules())) {
    // A successful save shows nothing. After a failed one the controls keep what the operator set,
    // and the message names the settings file and the reason.
    ShowMessage(true, ToQString(core::FormatText((*state_.Texts.get())[TextId::LogSaveFileFailed],
                                                 {state_.SystemIniPath().string(), ec.message()})));
  }
}

}  // namespace kelvane::desktop
