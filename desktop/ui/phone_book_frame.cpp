/*
 * Shows the contacts of PhoneBook.dat and lets the user search, add, edit, delete and import them.
 * RunSearch reads the file into the list model, and showing the page, adding a contact and a
 * finished import all go through it. Editing and deleting instead change the rows in place once
 * the file has been changed. Importing runs on a worker thread while a local event loop keeps the
 * window alive; the rest belongs to the user-interface thread.
 */
#include "phone_book_frame.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>

#include "busy_cursor.h"
#include "common_dialogs.h"
#include "contact_list_model.h"
#include "core/config/home_folder.h"
#include "core/config/text_format.h"
#include "core/db/phone_book_table.h"
#include "core/phonebook/contact_import.h"
#include "core/state/core_state.h"
#include "file_choosers.h"
#include "fit_to_texts.h"
#include "new_edit_addr_form.h"
#include "qt_text.h"

namespace kelvane::desktop {
namespace {

using core::TextId;

// How often the import's progress is shown.
constexpr int kProgressMs = 100;

// The error_code overload does not throw; a path that cannot be examined counts as missing.
bool FileExists(const std::filesystem::path& file) {
  std::error_code ec;
  return std::filesystem::exists(file, ec);
}

// Keeps two cases apart: nullopt for an unticked box, and an empty string for a ticked box with
// nothing but blanks beside it. RunSearch treats them differently for the comment.
std::optional<std::string> TickedText(const QCheckBox* check, const QLineEdit* edit) {
  if (!check->isChecked()) return std::nullopt;
  return ToUtf8(edit->text().trimmed());
}

// Returns the widget with its own type, so that it can be created, named and stored in one
// expression.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

}  // namespace

TFramePhoneBook::TFramePhoneBook(core::CoreState& state, TFormNewEditAddr& addr_form,
                                 QWidget* parent)
    : MainPage(parent),
      state_(state),
      addr_form_(&addr_form),
      file_(state.AppDir / core::kSystemFolder / "PhoneBook.dat") {
  setObjectName(QStringLiteral("TFramePhoneBook"));
  // The model has to exist before SetHeaders fills its captions and BuildWidgets attaches the view
  // to it.
  contacts_ = new ContactListModel(this);
  SetHeaders();
  msg_ = new MsgForm(state_.Texts, this);
  conf_ = new ConfForm(state_.Texts, this);
  BuildWidgets();
}

TFramePhoneBook::~TFramePhoneBook() = default;

void TFramePhoneBook::BuildWidgets() {
  checkByName_ = Named(new QCheckBox(QStringLiteral("联系人姓名"), this), "checkByName");
  editName_ = Named(new QLineEdit(this), "editName");
  checkByPhoneNum_ = Named(new QCheckBox(QStringLiteral("电话号码"), this), "checkByPhoneNum");
  editPhoneNum_ = Named(new QLineEdit(this), "editPhoneNum");
  editPhoneNum_->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9.]*")), editPhoneNum_));
  checkByComment_ = Named(new QCheckBox(QStringLiteral("备注"), this), "checkByComment");
  editComment_ = Named(new QLineEdit(this), "editComment");
  btnSearch_ = Named(new QPushButton(QStringLiteral("查询"), this), "btnSearch");
  btnNew_ = Named(new QPushButton(QStringLiteral("新建"), this), "btnNew");
  btnEdit_ = Named(new QPushButton(QStringLiteral("编辑"), this), "btnEdit");
  btnDel_ = Named(new QPushButton(QStringLiteral("删除"), this), "btnDel");
  btnLoad_ = Named(new QPushButton(QStringLiteral("导入"), this), "btnLoad");
  lvPhoneBook_ = Named(new QTreeView(this), "lvPhoneBook");
  // setModel gives the view a new selection model, so this must come before selectionModel() is
  // connected below.
  lvPhoneBook_->setModel(contacts_);
  FitColumnsToContents(*lvPhoneBook_);
  lvPhoneBook_->setRootIsDecorated(false);
  lvPhoneBook_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvPhoneBook_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvPhoneBook_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  statusBar_ = Named(new QStatusBar(this), "StatusBarPhoneBook");
  statusBar_->setSizeGripEnabled(false);

  auto* search = new QGridLayout;
  search->addWidget(checkByName_, 0, 0);
  search->addWidget(editName_, 0, 1);
  search->addWidget(checkByPhoneNum_, 0, 2);
  search->addWidget(editPhoneNum_, 0, 3);
  search->addWidget(checkByComment_, 0, 4);
  search->addWidget(editComment_, 0, 5);
  search->addWidget(btnSearch_, 0, 6);
  auto* tools = new QHBoxLayout;
  for (QPushButton* button : {btnNew_, btnEdit_, btnDel_, btnLoad_})
    tools->addWidget(button);
  tools->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(search);
  layout->addLayout(tools);
  layout->addWidget(lvPhoneBook_, 1);
  layout->addWidget(statusBar_);

  for (QCheckBox* check : {checkByName_, checkByPhoneNum_, checkByComment_})
    connect(check, &QCheckBox::toggled, this, &TFramePhoneBook::UpdateSearchFields);
  connect(btnSearch_, &QPushButton::clicked, this, &TFramePhoneBook::RunSearch);
  connect(lvPhoneBook_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TFramePhoneBook::UpdateButtons);
  // A model reset drops the selection without sending selectionChanged. Without this connection
  // Edit and Delete would stay enabled after a new search.
  connect(contacts_, &QAbstractItemModel::modelReset, this, &TFramePhoneBook::UpdateButtons);
  connect(contacts_, &QAbstractItemModel::rowsRemoved, this, &TFramePhoneBook::UpdateButtons);
  connect(btnNew_, &QPushButton::clicked, this, &TFramePhoneBook::btnNewClick);
  connect(btnEdit_, &QPushButton::clicked, this, &TFramePhoneBook::btnEditClick);
  connect(lvPhoneBook_, &QTreeView::doubleClicked, this, &TFramePhoneBook::btnEditClick);
  connect(btnDel_, &QPushButton::clicked, this, &TFramePhoneBook::DeleteSelected);
  connect(btnLoad_, &QPushButton::clicked, this, &TFramePhoneBook::btnLoadClick);
}

void TFramePhoneBook::InitFrame() {
  for (QCheckBox* check : {checkByName_, checkByPhoneNum_, checkByComment_})
    check->setChecked(false);
  // Boxes that were already unticked send no toggled signal, so the fields are set explicitly.
  UpdateSearchFields();
  btnEdit_->setEnabled(false);
  btnDel_->setEnabled(false);
}

void TFramePhoneBook::ShowFrame() {
  // The contacts show whenever the page opens, as its conditions find them.
  RunSearch();
  // The stretching of the last column is set up once, after the first search has filled the list.
  if (!first_show_) return;
  first_show_ = false;
  lvPhoneBook_->header()->setStretchLastSection(true);
}

void TFramePhoneBook::TranslateCaptions(const core::TLanguageFile& /*language*/) {
  // The texts were loaded from the same file before the pages are translated.
  SetHeaders();
  // The total is worded again in the new language; a bar that is still empty, as before the first
  // search, stays empty.
  if (!statusBar_->currentMessage().isEmpty()) UpdateStatus();
}

void TFramePhoneBook::SetHeaders() {
  contacts_->SetHeaders({Text(TextId::PhoneBookColName), Text(TextId::PhoneBookColPhoneNum1),
                         Text(TextId::PhoneBookColPhoneNum2), Text(TextId::PhoneBookColComment)});
}

QString TFramePhoneBook::Text(TextId id) const {
  return ToQString((*state_.Texts.get())[id]);
}

QString TFramePhoneBook::Format(TextId id, std::initializer_list<core::FormatArg> args) const {
  return ToQString(core::FormatText((*state_.Texts.get())[id], args));
}

void TFramePhoneBook::UpdateSearchFields() {
  editName_->setEnabled(checkByName_->isChecked());
  editPhoneNum_->setEnabled(checkByPhoneNum_->isChecked());
  editComment_->setEnabled(checkByComment_->isChecked());
}

void TFramePhoneBook::UpdateButtons() {
  const bool selected = lvPhoneBook_->selectionModel()->hasSelection();
  btnEdit_->setEnabled(selected);
  btnDel_->setEnabled(selected);
}

void TFramePhoneBook::UpdateStatus() {
  statusBar_->showMessage(Format(TextId::MsgTotalRecord, {contacts_->rowCount()}));
}

void TFramePhoneBook::RunSearch() {
  const BusyCursor busy;
  // The list is emptied first, so a missing or unreadable file leaves no old contacts on the page.
  contacts_->Reset({});
  if (!FileExists(file_)) {
    UpdateStatus();
    return;
  }
  core::ContactSearch search;
  search.NameContains = TickedText(checkByName_, editName_);
  // A ticked but blank name sets no condition: "  " is trimmed to "" and dropped, as if the box
  // were unticked. The number is handled the same way.
  if (search.NameContains && search.NameContains->empty()) search.NameContains.reset();
  search.NumberContains = TickedText(checkByPhoneNum_, editPhoneNum_);
  if (search.NumberContains && search.NumberContains->empty()) search.NumberContains.reset();
  // Unlike the two above, a blank comment is passed on as an empty string when its box is ticked,
  // so the search can tell it from no condition.
  search.CommentContains = TickedText(checkByComment_, editComment_);
  auto found = core::SearchContacts(file_, search);
  if (!found) return;  // a file that cannot be read ends the search silently
  contacts_->Reset(std::move(*found));
  UpdateStatus();
}

// Gives each selected row once, in ascending order. The selection model promises no order, and
// btnEditClick relies on the first entry being the topmost row.
std::vector<int> TFramePhoneBook::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : lvPhoneBook_->selectionModel()->selectedRows())
    rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TFramePhoneBook::btnNewClick() {
  if (!addr_form_) return;
  addr_form_->IsNew = true;
  // Searching again reads the new contact from the file; it appears only if it meets the
  // conditions now set.
  if (addr_form_->exec() == QDialog::Accepted) RunSearch();
}

// With several rows selected, the topmost one is edited. The dialog's fields must be set before
// exec, because it takes them over when it is shown.
void TFramePhoneBook::btnEditClick() {
  const std::vector<int> selected = SelectedRows();
  if (selected.empty() || !addr_form_) return;
  const int row = selected.front();
  core::Contact contact = contacts_->At(row);  // a copy: the list may change meanwhile
  addr_form_->Name = ToQString(contact.PersonName);
  addr_form_->PhoneNum1 = ToQString(contact.PhoneNum1);
  addr_form_->PhoneNum2 = ToQString(contact.PhoneNum2);
  addr_form_->Comment = ToQString(contact.Comment);
  addr_form_->UUID = contact.UUID;
  addr_form_->IsNew = false;
  if (addr_form_->exec() != QDialog::Accepted) return;
  // After OK the dialog's fields hold what was stored, so the row is updated from them without a
  // new search. The contact stays in its place even if it no longer meets the conditions.
  contact.PersonName = ToUtf8(addr_form_->Name);
  contact.PhoneNum1 = ToUtf8(addr_form_->PhoneNum1);
  contact.PhoneNum2 = ToUtf8(addr_form_->PhoneNum2);
  contact.Comment = ToUtf8(addr_form_->Comment);
  contacts_->SetRow(row, std::move(contact));
}

void TFramePhoneBook::DeleteSelected() {
  const BusyCursor busy;
  const std::vector<int> selected = SelectedRows();
  if (selected.empty()) return;
  const auto texts = state_.Texts.get();
  const int count = static_cast<int>(selected.size());
  conf_->SetQuestion(
      count == 1 ? ToQString((*texts)[TextId::LogConfirmDelRecord])
                 : ToQString(core::FormatText((*texts)[TextId::LogConfirmDelRecords], {count})));
  conf_->exec();
  // Only answer 1 goes on to delete; a file that has vanished in the meantime ends the action
  // without a message.
  if (conf_->Answer() != 1 || !FileExists(file_)) return;
  std::vector<long long> uuids;
  for (const int row : selected)
    uuids.push_back(contacts_->At(row).UUID);
  // The file is changed before the list. If that fails, the rows stay, so contacts still stored do
  // not disappear from view.
  if (!core::DeleteContacts(file_, uuids)) {
    msg_->ShowModal(ToQString((*texts)[TextId::MsgBoxError]),
                    ToQString((*texts)[TextId::LogOperationFail]));
    return;
  }
  contacts_->RemoveRows(selected);
  UpdateStatus();
}

void TFramePhoneBook::btnLoadClick() {
  const QString file =
      DefaultOpenFile(this, {QStringLiteral("OpenDialog1"),
                             {Text(TextId::PhoneBookFilterXls), Text(TextId::PhoneBookFilterXlsx),
                              Text(TextId::PhoneBookFilterCsv)},
                             {},
                             {}});
  // An empty name means that the file chooser was cancelled.
  if (file.isEmpty() || !QFileInfo::exists(file)) return;
  ImportFile(file);
}

// Returns the number of contacts imported, or 0 when the import did not succeed. It blocks its
// caller but not the window, since the local event loop goes on handling events. The worker uses
// this function's local variables by reference, so it must be joined before the function returns.
int TFramePhoneBook::ImportFile(const QString& file) {
  // The worker reports through these; the page reads them on its timer.
  std::atomic<std::size_t> stored{0};
  std::atomic<std::size_t> total{0};
  // Not atomic: the worker writes it, and this thread reads it only after join, which puts the
  // write before the read.
  core::ImportOutcome outcome;
  QEventLoop loop;
  // The empty label leaves out the cancel button. A range of 0 to 0 shows a moving bar without a
  // percentage until the worker reports a total.
  QProgressDialog progress(Text(TextId::PhoneBookImporting), QString(), 0, 0, this);
  progress.setObjectName(QStringLiteral("ImportProgress"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  QTimer timer;
  timer.setInterval(kProgressMs);
  connect(&timer, &QTimer::timeout, &progress, [&] {
    const std::size_t all = total.load();
    progress.setMaximum(static_cast<int>(all));
    // The two counters are read separately, so stored may be newer than total. If total was read
    // as 0 just before the worker reported 50 of 200, min gives 0 rather than a value beyond the
    // maximum.
    progress.setValue(static_cast<int>(std::min(stored.load(), all)));
  });
  // Keeps a second import and changes to the contacts from starting while the worker writes to the
  // same file.
  for (QPushButton* button : {btnNew_, btnLoad_, btnDel_, btnEdit_})
    button->setEnabled(false);
  progress.show();
  timer.start();
  // Both paths are copied into the worker; the counters, the outcome and the loop are shared by
  // reference.
  std::thread worker([&, sheet = std::filesystem::path(ToUtf8(file)), book = file_] {
    outcome = core::ImportContactsFile(sheet, book, [&](core::ImportProgress p) {
      total = p.total;
      stored = p.stored;
    });
    // The queued call makes quit run in the loop's own thread. If the worker is done before exec
    // starts, the call waits in the queue and ends the loop as soon as it runs; a direct quit at
    // that moment would be lost and the loop would never end.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  // Needed although the loop has ended: the worker may still be returning, and destroying a
  // joinable std::thread terminates the program.
  worker.join();
  timer.stop();
  progress.close();
  btnNew_->setEnabled(true);
  btnLoad_->setEnabled(true);
  // Edit and Delete depend on the selection, so they are not simply switched on again.
  UpdateButtons();

  switch (outcome.status) {
    case core::ImportOutcome::Status::kDone:
      // Searching before the message opens lets the user see the imported contacts behind it.
      RunSearch();
      msg_->ShowModal(Text(TextId::MsgBoxAlerting),
                      Format(TextId::PhoneBookImported, {static_cast<int>(outcome.imported)}));
      return static_cast<int>(outcome.imported);
    case core::ImportOutcome::Status::kRefused:
      msg_->ShowModal(Text(TextId::MsgBoxError),
                      Format(TextId::PhoneBookImportFail, {outcome.error}));
      return 0;
    case core::ImportOutcome::Status::kDatabaseFailed:
      msg_->ShowModal(Text(TextId::MsgBoxError), Text(TextId::PhoneBookConnectFail));
      return 0;
  }
  return 0;
}

}  // namespace kelvane::desktop
