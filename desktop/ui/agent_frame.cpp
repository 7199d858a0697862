#include "agent_frame.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <algorithm>
#include <optional>
#include <system_error>

#include "agent_list_model.h"
#include "busy_cursor.h"
#include "common_dialogs.h"
#include "core/config/home_folder.h"
#include "core/config/language_file.h"
#include "core/config/text_format.h"
#include "core/db/agent_table.h"
#include "core/db/department_table.h"
#include "core/state/core_state.h"
#include "department_list_model.h"
#include "new_edit_agent_form.h"
#include "qt_text.h"
#include "ui_agent_frame.h"

namespace kelvane::desktop {
namespace {

using core::TextId;

// The status bar's text; it has no language key.
constexpr std::string_view kFoundText = "共找到 %d 条记录";
// The log level of a deletion.
constexpr int kDeletedLogLevel = 2;

bool FileExists(const std::filesystem::path& file) {
  std::error_code ec;
  return std::filesystem::exists(file, ec);
}

std::optional<std::string> TickedText(bool ticked, const QString& text) {
  if (!ticked) return std::nullopt;
  return ToUtf8(text.trimmed());
}

}  // namespace

TMyAgentFrame::TMyAgentFrame(core::CoreState& state, TFormNewEditAgent& agent_form, QWidget* parent)
    : MainPage(parent),
      ui_(std::make_unique<Ui::AgentFrame>()),
      state_(state),
      agent_form_(&agent_form),
      file_(state.AppDir / core::kSystemFolder / "Agents.dat"),
      agent_deleted_text_(QStringLiteral("删除掉 %d 条座席信息")),
      department_empty_text_(QStringLiteral("部门名称不能为空!")) {
  ui_->setupUi(this);
  agents_ = new AgentListModel(this);
  departments_ = new DepartmentListModel(this);
  agents_->SetHeaders({QStringLiteral("座席工号"), QStringLiteral("座席姓名"),
                       QStringLiteral("所属部门"), QStringLiteral("IP地址"),
                       QStringLiteral("备注")});
  departments_->SetHeaders(
      {QStringLiteral("序号"), QStringLiteral("部门名称"), QStringLiteral("备注")});
  ui_->lvAgent->setModel(agents_);
  ui_->lvDepart->setModel(departments_);
  msg_ = new MsgForm(state_.Texts, this);
  conf_ = new ConfForm(state_.Texts, this);
  // The seating tabs are not offered.
  ui_->PageControl1->setTabVisible(ui_->PageControl1->indexOf(ui_->tabSeating), false);
  ui_->PageControl1->setTabVisible(ui_->PageControl1->indexOf(ui_->tabParams), false);
  // A translated tab caption (the page's window title) shows on its tab.
  for (QWidget* tab : {ui_->tabAgentInfo, ui_->tabSeating, ui_->tabParams, ui_->tabDepartment})
    tab->installEventFilter(this);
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
  connect(ui_->editDepartName, &QLineEdit::textChanged, this, [this](const QString& text) {
    ui_->btnNewDepart->setEnabled(!text.trimmed().isEmpty());
  });
  connect(ui_->btnNewDepart, &QPushButton::clicked, this, &TMyAgentFrame::btnNewDepartClick);
  connect(ui_->btnEditDepart, &QPushButton::clicked, this, &TMyAgentFrame::btnEditDepartClick);
  connect(ui_->btnDelDepart, &QPushButton::clicked, this, &TMyAgentFrame::btnDelDepartClick);
  connect(ui_->PageControl1, &QTabWidget::currentChanged, this, &TMyAgentFrame::TabChanged);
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
  LoadDepartments();
  FillDepartmentCombos();
  departments_changed_ = false;
}

void TMyAgentFrame::TranslateCaptions(const core::TLanguageFile& language) {
  const auto text = [&language](const char* key) { return ToQString(language.GetText(key)); };
  agent_deleted_text_ = text("Log.AgentDeleted");
  department_empty_text_ = text("Log.DepartmentIsEmpty");
  agents_->SetHeaders({text("ColAgent.AgentID"), text("ColAgent.AgentName"),
                       text("ColAgent.Department"), text("ColAgent.IPAddr"),
                       text("ColAgent.Note")});
  departments_->SetHeaders({text("ColDepart.No"), text("ColDepart.Name"), text("ColDepart.Note")});
}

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

void TMyAgentFrame::UpdateSearchFields() {
  ui_->editAgentID->setEnabled(ui_->checkByAgentID->isChecked());
  ui_->editName->setEnabled(ui_->checkByName->isChecked());
  ui_->editNote->setEnabled(ui_->checkByNote->isChecked());
  ui_->comboDepartment->setEnabled(ui_->checkByDepartment->isChecked());
}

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
  ui_->StatusBar1->showMessage(ToQString(core::FormatText(kFoundText, {agents_->rowCount()})));
}

void TMyAgentFrame::RunSearch() {
  const BusyCursor busy;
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
  for (const core::AgentRecord& a : *found) {
    rows.push_back({ToQString(a.AgentID), ToQString(a.AgentName), DepartNameOfID(a.DepartID),
                    ToQString(a.IPAddress), ToQString(a.Comment), a.ID, a.DepartID});
  }
  agents_->Reset(std::move(rows));
  UpdateStatus();
}

std::vector<int> TMyAgentFrame::SelectedAgentRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : ui_->lvAgent->selectionModel()->selectedRows())
    rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TMyAgentFrame::AgentsWereChanged() {
  agents_changed_ = true;
  last_applied_template_ = -1;
}

void TMyAgentFrame::btnNewClick() {
  if (!agent_form_) return;
  agent_form_->IsNew = true;
  agent_form_->exec();
  AgentsWereChanged();
}

void TMyAgentFrame::btnEditClick() {
  const std::vector<int> selected = SelectedAgentRows();
  if (selected.empty() || !agent_form_) return;
  const int row = selected.front();
  const AgentListModel::Row r = agents_->At(row);  // a copy: the list may change meanwhile
  agent_form_->AgentID = r.AgentID.trimmed();
  agent_form_->AgentName = r.AgentName.trimmed();
  agent_form_->DepartmentName = DepartNameOfID(r.DepartID);
  agent_form_->IPAddress = r.IPAddress.trimmed();
  agent_form_->Comment = r.Comment.trimmed();
  agent_form_->ID = r.ID;
  agent_form_->IsNew = false;
  if (agent_form_->exec() != QDialog::Accepted) return;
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
  for (const int row : selected)
    ids.push_back(agents_->At(row).ID);
  std::optional<int> deleted;
  {
    const BusyCursor busy;
    deleted = core::DeleteAgents(file_, ids);
  }
  if (!deleted) {
    ShowMessage(true, ToQString((*texts)[TextId::LogOperationFail]));
    return;
  }
  agents_->RemoveRows(selected);
  UpdateStatus();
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

int TMyAgentFrame::SelectedDepartRow() const {
  const QModelIndexList rows = ui_->lvDepart->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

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
    ShowMessage(false, department_empty_text_);
    ui_->editDepartName->setFocus();
    return;
  }
  if (!core::InsertDepartment(file_, ToUtf8(name),
                              ToUtf8(ui_->editDepartComment->text().trimmed()))) {
    ShowMessage(true, ToQString((*state_.Texts.get())[TextId::LogOperationFail]));
    return;
  }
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
    ShowMessage(false, department_empty_text_);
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
  ui_->comboDepartment->setCurrentIndex(-1);
  if (agent_form_) agent_form_->SetDepartments(names);
}

void TMyAgentFrame::TabChanged() {
  if (ui_->PageControl1->currentWidget() != ui_->tabAgentInfo || !departments_changed_) return;
  departments_changed_ = false;
  FillDepartmentCombos();
}

long long TMyAgentFrame::DepartIDOfName(const QString& name) const {
  return core::DepartIDOfName(departments_->Departments(), ToUtf8(name));
}

QString TMyAgentFrame::DepartNameOfID(long long id) const {
  return ToQString(core::DepartNameOfID(departments_->Departments(), id));
}

void TMyAgentFrame::ShowMessage(bool error, const QString& text) {
  const auto texts = state_.Texts.get();
  msg_->ShowModal(ToQString((*texts)[error ? TextId::MsgBoxError : TextId::MsgBoxAlerting]), text);
}

bool TMyAgentFrame::Ask(const QString& question) {
  conf_->SetQuestion(question);
  conf_->exec();
  return conf_->Answer() == 1;
}

}  // namespace kelvane::desktop
