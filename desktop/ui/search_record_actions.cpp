/*
 * Turns clicks on the record buttons and menu items into work on the rows selected in the call
 * list. A slot typically takes the selected row numbers, copies their records out of the model and
 * hands them with Env() to a function in core::records. The outcome comes back as counts and
 * positions, which are applied to the model or reported to the user. Events keep running during
 * RunWithProgress, so deletion matches its results to the list by record ID, not by row.
 */
#include "search_record_actions.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMetaObject>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <exception>
#include <set>
#include <stop_token>
#include <utility>

#include "busy_cursor.h"
#include "common_dialogs.h"
#include "core/access/local_rights.h"
#include "core/config/column_sets.h"
#include "core/config/logs.h"
#include "core/config/message_texts.h"
#include "core/config/text_format.h"
#include "core/recorder/recorder.h"
#include "core/records/record_actions.h"
#include "core/state/core_state.h"
#include "core/views/call_cell_text.h"
#include "edit_call_comment_form.h"
#include "platform/desktop.h"
#include "play_bar.h"
#include "progress_runner.h"
#include "qt_text.h"
#include "record_property_form.h"
#include "search_result_model.h"

namespace kelvane::desktop {
namespace {

using core::TextId;
namespace records = core::records;

// Used for the menu's save item only: a missed call or an unanswered outgoing call disables it.
bool Unplayable(const core::ACallLogInfo& record) {
  return record.CallType == core::call_type::kMissed ||
         record.CallType == core::call_type::kOutgoingUnanswered;
}

}  // namespace

// CreateWidgets must come before Connect, which needs the button and action pointers it sets. Both
// choosers capture `page` by reference, so they must not be called after the page is gone.
SearchRecordActions::SearchRecordActions(core::Recorder& recorder, QTreeView& calls,
                                         SearchResultModel& model, QMenu& menu, PlayBar& player,
                                         QWidget& page)
    : RecordCommands(recorder, &page), calls_(calls), model_(model), menu_(menu), player_(player) {
  setObjectName(QStringLiteral("SearchRecordActions"));
  CreateWidgets(page);
  Connect();
  ChooseSaveFile = [&page](const SaveFileRequest& request) {
    return DefaultSaveFile(&page, request);
  };
  ChooseFolder = [&page](const QString& caption) { return ChooseFolderIn(&page, caption); };
}

SearchRecordActions::~SearchRecordActions() = default;

void SearchRecordActions::CreateWidgets(QWidget& page) {
  // The page owns each button through Qt's parent link, so this class does not delete them.
  const auto button = [&page](const char* name, const char* text) {
    auto* b = new QToolButton(&page);
    b->setObjectName(QLatin1String(name));
    b->setText(QString::fromUtf8(text));
    b->setAutoRaise(true);
    return b;
  };
  btnSave_ = button("btnSave", "保存");
  btnDel_ = button("btnDel", "删除");
  btnExport_ = button("btnExport", "导出");
  btnEditNote_ = button("btnEditNote", "备注");
  btnMail_ = button("btnMail", "邮件");

  // The record items go above selecting and moving.
  QAction* before = menu_.findChild<QAction*>(QStringLiteral("NodeSelAll"));
  // Each item goes directly before `before`, so the items appear in the order of these calls. If
  // the select-all item is not found, `before` is null and Qt appends at the end of the menu.
  const auto item = [this, before](const char* name, const char* text) {
    auto* a = new QAction(QString::fromUtf8(text), &menu_);
    a->setObjectName(QLatin1String(name));
    menu_.insertAction(before, a);
    return a;
  };
  NodeSaveAs_ = item("NodeSaveAs", "保存录音(&S)...");
  NodeSaveAs_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  NodeDel_ = item("NodeDel", "删除(&D)");
  NodeDel_->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
  NodeExport_ = item("NodeExport", "导出记录(&E)...");
  menu_.insertSeparator(before);
  NodeMarkVI_ = item("NodeMarkVI", "锁定(&L)");
  NodeCancelVIMark_ = item("NodeCancelVIMark", "解除锁定(&U)");
  NodeEditNotes_ = item("NodeEditNotes", "编辑备注(&N)...");
  NodeProperty_ = item("NodeProperty", "属性(&P)...");
  menu_.insertSeparator(before);
  // The shortcuts work in the list while the menu is closed.
  for (QAction* a : {NodeSaveAs_, NodeDel_}) {
    // With this context the shortcut fires only when a widget holding the action has the focus, so
    // Shift+Delete pressed in a text field does not delete records.
    a->setShortcutContext(Qt::WidgetShortcut);
    calls_.addAction(a);
  }
}

// A button and its menu item share one slot, so both pass the same checks. The slots test rights
// and selection themselves and do not rely on the disabled state.
void SearchRecordActions::Connect() {
  connect(btnSave_, &QToolButton::clicked, this, &SearchRecordActions::NodeSaveAsClick);
  connect(NodeSaveAs_, &QAction::triggered, this, &SearchRecordActions::NodeSaveAsClick);
  connect(btnDel_, &QToolButton::clicked, this, &SearchRecordActions::NodeDelClick);
  connect(NodeDel_, &QAction::triggered, this, &SearchRecordActions::NodeDelClick);
  connect(btnExport_, &QToolButton::clicked, this, &SearchRecordActions::NodeExportClick);
  connect(NodeExport_, &QAction::triggered, this, &SearchRecordActions::NodeExportClick);
  connect(NodeMarkVI_, &QAction::triggered, this, &SearchRecordActions::NodeMarkVIClick);
  connect(NodeCancelVIMark_, &QAction::triggered, this,
          &SearchRecordActions::NodeCancelVIMarkClick);
  connect(btnEditNote_, &QToolButton::clicked, this, &SearchRecordActions::NodeEditNotesClick);
  connect(NodeEditNotes_, &QAction::triggered, this, &SearchRecordActions::NodeEditNotesClick);
  connect(NodeProperty_, &QAction::triggered, this, &SearchRecordActions::NodePropertyClick);
  connect(btnMail_, &QToolButton::clicked, this, &SearchRecordActions::btnMailClick);
}

std::vector<QToolButton*> SearchRecordActions::ToolButtons() const {
  return {btnSave_, btnDel_, btnExport_, btnEditNote_, btnMail_};
}

void SearchRecordActions::InitFrame() {
  for (QToolButton* b : ToolButtons())
    b->setEnabled(false);
}

// The buttons follow only whether a row is selected; call type and lock state matter to the menu
// items and the slots.
void SearchRecordActions::lvCallsClick() {
  const bool selected = FirstSelected() != nullptr;
  for (QToolButton* b : ToolButtons())
    b->setEnabled(selected);
}

// Has to run each time the menu opens, because the items are not updated on selection changes.
// With one row of VIFlag 0 and one of VIFlag 1 selected, both locking and unlocking are offered; a
// flag other than 0 or 1 enables neither.
void SearchRecordActions::SearchFramePopupMenuPopup() {
  QAction* previous = menu_.findChild<QAction*>(QStringLiteral("NodePrevious"));
  QAction* next = menu_.findChild<QAction*>(QStringLiteral("NodeNext"));
  const std::vector<int> rows = SelectedRows();
  const bool any = !rows.empty();
  bool some_unlocked = false;
  bool some_locked = false;
  for (int row : rows) {
    const int flag = model_.Record(row).VIFlag;
    some_unlocked = some_unlocked || flag == 0;
    some_locked = some_locked || flag == 1;
  }
  // Only the topmost selected row decides. Testing `any` first keeps front() from being called on
  // an empty vector.
  NodeSaveAs_->setEnabled(any && !Unplayable(model_.Record(rows.front())));
  NodeMarkVI_->setEnabled(some_unlocked);
  NodeCancelVIMark_->setEnabled(some_locked);
  for (QAction* a : {NodeDel_, NodeProperty_, NodeEditNotes_, previous, next})
    if (a) a->setEnabled(any);
  // Previous and next start from the current row, so they are also offered when the list has the
  // focus but nothing is selected.
  if (calls_.hasFocus() && calls_.currentIndex().isValid()) {
    if (previous) previous->setEnabled(true);
    if (next) next->setEnabled(true);
  }
  NodeExport_->setEnabled(true);
}

// Qt returns selected rows in no promised order, so they are sorted into list order: selecting row
// 7 and then row 2 gives {2, 7}. Callers rely on this when they take front() as the topmost row. A
// view without a selection model gives an empty result.
std::vector<int> SearchRecordActions::SelectedRows() const {
  std::vector<int> rows;
  if (!calls_.selectionModel()) return rows;
  for (const QModelIndex& index : calls_.selectionModel()->selectedRows())
    if (index.row() < model_.rowCount()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The pointer leads into the model's own storage. Copy what is needed before a dialog or anything
// else that runs events, since the list may change meanwhile.
const core::ACallLogInfo* SearchRecordActions::FirstSelected() const {
  const std::vector<int> rows = SelectedRows();
  return rows.empty() ? nullptr : &model_.Record(rows.front());
}

// Keeps the order of `rows`, so position i in an outcome means both records[i] and rows[i]. The
// copies let a worker read the records without touching the model.
std::vector<core::ACallLogInfo> SearchRecordActions::RecordsOf(const std::vector<int>& rows) const {
  std::vector<core::ACallLogInfo> records;
  records.reserve(rows.size());
  for (int row : rows)
    records.push_back(model_.Record(row));
  return records;
}

// Searches from the top; -1 for an ID no longer listed, which Modify ignores.
int SearchRecordActions::RowOf(std::int32_t id) const {
  for (int row = 0; row < model_.rowCount(); ++row)
    if (model_.Record(row).ID == id) return row;
  return -1;
}

// The Busy() test matters because events are still handled while a worker runs, so a click could
// otherwise start a second action.
bool SearchRecordActions::Allowed() const {
  return !Busy() && core::LocalChangesAllowed(state_);
}

// Blocks the caller until the work has ended, which is why the lambdas passed in may capture
// locals by reference.
void SearchRecordActions::RunWithProgress(
    const std::function<void(const core::records::ActionProgress&)>& work) {
  runner_->Run(dialogs_.progress, work);
}

// One selected row is saved under a chosen file name; two or more go to CopyRecordingsTo, which
// asks for a folder instead.
void SearchRecordActions::NodeSaveAsClick() {
  if (!Allowed()) return;
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  if (rows.size() > 1) {
    CopyRecordingsTo();
    return;
  }
  // Taken by value, because the file chooser runs events and the list may change under a
  // reference.
  const core::ACallLogInfo record = model_.Record(rows.front());
  // The recording is looked up before the chooser opens, so the user is not asked for a target
  // when there is nothing to copy.
  const std::string source = records::ResolveRecording(Env(), record, 1);
  if (source.empty()) {
    ShowMessage(TextId::MsgBoxError, Format(TextId::LogCantFindFile, {record.WaveFilePath}));
    return;
  }
  const QString target = ChooseSaveFile(
      {QStringLiteral("SaveDialogCallLog"),
       QtFilters(QStringLiteral("Windows Wav File(*.wav)|*.wav")), QStringLiteral("wav"),
       ToQString(std::filesystem::path(source).filename().string())});
  if (target.isEmpty()) return;
  const std::filesystem::path target_path(ToUtf8(target));
  std::error_code error;
  // This overload returns false on a failed query instead of throwing. Past the next line `exists`
  // is true only if the user agreed to overwrite, and the copy receives it as such.
  const bool exists = std::filesystem::exists(target_path, error);
  if (exists && !Confirm(Format(TextId::LogConfirmOverwrite, {ToUtf8(target)}))) return;
  const BusyCursor busy;
  records::CopyRecordingFile(source, target_path, exists);
}

// Also returns 0 when nothing is selected or the folder choice is cancelled, so 0 does not mean
// that files were copied.
int SearchRecordActions::CopyRecordingsTo() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return 0;
  const QString folder = ChooseFolder(Text(TextId::LogSelectPathToSave));
  if (folder.isEmpty()) return 0;
  // This local does not hide the namespace alias `records`: a name before :: is looked up only
  // among namespaces, types and templates.
  const std::vector<core::ACallLogInfo> records = RecordsOf(rows);
  const records::RecordActionEnv env = Env();
  records::CopyToFolderOutcome outcome;
  RunWithProgress([&](const records::ActionProgress& control) {
    const records::OverwriteQuestion ask = OverwriteQuestion(control.stop);
    outcome = records::CopyRecordingsTo(env, records, ToUtf8(folder), ask, control);
  });
  Log(outcome.log);
  ShowMessage(TextId::MsgBoxAlerting, ToQString(outcome.summary));
  return outcome.failed;
}

// Locked records are all or nothing: with three rows selected and one of them locked, no record is
// deleted. The list's flags are tested before the question, and DeleteRecords may still report a
// lock afterwards.
void SearchRecordActions::NodeDelClick() {
  if (!Allowed()) return;
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  std::vector<core::ACallLogInfo> records = RecordsOf(rows);
  {
    const BusyCursor busy;
    if (std::any_of(records.begin(), records.end(),
                    [](const core::ACallLogInfo& r) { return r.VIFlag == 1; })) {
      ShowMessage(TextId::MsgBoxAlerting, Text(TextId::LogDeleteLockAlert), MessageKind::kWarning);
      return;
    }
  }
  if (!Confirm(ToQString(records::DeleteQuestion(*state_.Texts.get(), records.size())))) return;
  const records::RecordActionEnv env = Env();
  records::DeleteOutcome outcome;
  RunWithProgress([&](const records::ActionProgress& control) {
    // The player must let go of a recording before its file is deleted. OnUiThread moves that call
    // to the page's thread, and the path is captured by copy so the task does not depend on the
    // worker's reference.
    const records::BeforeFileDelete before = [this, &control](const std::filesystem::path& file) {
      runner_->OnUiThread([this, file] { StopPlayerOn(file); }, control.stop);
    };
    outcome = records::DeleteRecords(env, records, before, control);
  });
  if (outcome.locked) {
    ShowMessage(TextId::MsgBoxAlerting, Text(TextId::LogDeleteLockAlert), MessageKind::kWarning);
    return;
  }
  // Positions refer to the copied `records`, not to rows, which may have shifted while the worker
  // ran. Positions 0 and 2 of records with IDs 41, 57 and 60 give the set {41, 60}.
  std::set<std::int32_t> ids;
  for (std::size_t position : outcome.deleted)
    if (position < records.size()) ids.insert(records[position].ID);
  model_.RemoveRecords(ids);
  Log(outcome.log);
  // Emitted after the rows are gone, so receivers see the shortened list.
  Q_EMIT recordsRemoved();
  // A partial failure is possible: the deleted records have left the list, the others stay and are
  // counted here.
  if (outcome.failed > 0)
    ShowMessage(TextId::MsgBoxError,
                Format(TextId::LogDeleteRecordsFail, {std::int64_t{outcome.failed}}));
}

// equivalent() compares the files themselves, so two spellings of one path still match. If it
// cannot compare them it returns false and playback goes on.
void SearchRecordActions::StopPlayerOn(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::path playing = player_.PlayingFile();
  if (!playing.empty() && std::filesystem::equivalent(playing, file, error)) player_.StopAndClose();
}

void SearchRecordActions::NodeExportClick() {
  if (!Allowed()) return;
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  const QString file =
      ChooseSaveFile({QStringLiteral("SaveDialog1"), QtFilters(Text(TextId::FilterExportRecords)),
                      QStringLiteral("dat"), QStringLiteral("Call Log")});
  if (file.isEmpty()) return;
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::path(ToUtf8(file)), error) &&
      !Confirm(Format(TextId::LogConfirmOverwrite, {ToUtf8(file)})))
    return;
  const std::vector<core::ACallLogInfo> records = RecordsOf(rows);
  // The columns are read here, on the page's thread, so the worker does not have to query the
  // page.
  const core::CallTextColumns columns = ShownTextColumns();
  const records::RecordActionEnv env = Env();
  records::ExportOutcome outcome;
  RunWithProgress([&](const records::ActionProgress& control) {
    outcome = records::ExportRecords(env, records, ToUtf8(file), columns, control);
  });
  Log(outcome.log);
  // A cancelled export is the user's own choice and gets no error message.
  if (!outcome.done && !outcome.cancelled)
    ShowMessage(TextId::MsgBoxError, Format(TextId::LogExportRecordsFail, {ToUtf8(file)}));
}

void SearchRecordActions::NodeMarkVIClick() {
  SetLock(true);
}

void SearchRecordActions::NodeCancelVIMarkClick() {
  SetLock(false);
}

// Runs without a worker, so row numbers stay usable: for rows {4, 9} and changed {1}, only row 9
// gets the new flag. Records that failed keep their old one.
void SearchRecordActions::SetLock(bool locked) {
  if (!Allowed()) return;
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  records::LockOutcome outcome;
  {
    // The scope ends before the failure message, so the busy cursor does not last while the user
    // reads it.
    const BusyCursor busy;
    outcome = records::SetRecordsLocked(Env(), RecordsOf(rows), locked);
    for (std::size_t position : outcome.changed)
      if (position < rows.size())
        model_.Modify(rows[position],
                      [locked](core::ACallLogInfo& record) { record.VIFlag = locked ? 1 : 0; });
  }
  if (outcome.failed > 0)
    ShowMessage(TextId::MsgBoxError,
                Format(TextId::LogLockRecordsFail, {std::int64_t{outcome.failed}}));
}

void SearchRecordActions::NodeEditNotesClick() {
  if (!Allowed() || !dialogs_.note) return;
  const core::ACallLogInfo* first = FirstSelected();
  if (!first) return;
  // Only the ID is kept across the dialog, since `first` could dangle once events have run.
  const std::int32_t id = first->ID;
  dialogs_.note->SetNote(ToQString(first->CNote));
  if (!dialogs_.note->Run()) return;
  records::NoteOutcome outcome;
  {
    const BusyCursor busy;
    // The list takes outcome.note, not the typed text, so it shows the note as the update reports
    // it. If the record has left the list, RowOf gives -1 and only the list update is skipped.
    outcome = records::UpdateRecordNote(Env(), id, ToUtf8(dialogs_.note->Note()));
    // The list may have changed while the dialog showed: the record is found again.
    if (outcome.stored)
      model_.Modify(RowOf(id),
                    [&outcome](core::ACallLogInfo& record) { record.CNote = outcome.note; });
  }
  if (!outcome.stored) ShowMessage(TextId::MsgBoxError, Text(TextId::LogSaveNoteFail));
}

// Tests Busy() and not Allowed(), because viewing a record changes nothing.
void SearchRecordActions::NodePropertyClick() {
  if (Busy() || !dialogs_.properties) return;
  const core::ACallLogInfo* first = FirstSelected();
  if (!first) return;
  dialogs_.properties->SetRecord(
      *first,
      {Text(TextId::ColCallInbound), Text(TextId::ColCallOutbound), Text(TextId::ColCallMissed),
       Text(TextId::MsgUnknown), Text(TextId::ColCalloutNoanswer)});
  dialogs_.properties->exec();
}

// Drafts a mail for the topmost selected record only. Without a draft it ends silently; a nonzero
// error code from compose_mail is shown as a message.
void SearchRecordActions::btnMailClick() {
  if (!Allowed()) return;
  const core::ACallLogInfo* first = FirstSelected();
  if (!first) return;
  const std::optional<platform::MailDraft> draft = records::RecordMailDraft(Env(), *first);
  if (!draft) return;
  if (const std::error_code error = platform::compose_mail(*draft))
    ShowMessage(TextId::MsgBoxError, Format(TextId::LogComposeMailFail, {error.message()}));
}

}  // namespace kelvane::desktop
