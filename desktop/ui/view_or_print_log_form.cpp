/*
 * Builds the log dialog in code and refills its file list each time the dialog is shown. Each item
 * displays a short name but carries the file's full path, and the view, print and delete handlers
 * work from that path. Viewing and printing take one selected file, while deletion takes them all
 * after a confirmation. lvLogFileChange keeps the buttons in step with the selection and the local
 * rights, and runs again after every refill or deletion.
 */
#include "view_or_print_log_form.h"

#include <QDesktopServices>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShowEvent>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <system_error>

#include "busy_cursor.h"
#include "common_dialogs.h"
#include "core/access/local_rights.h"
#include "core/config/home_folder.h"
#include "core/config/log_file_list.h"
#include "core/state/core_state.h"
#include "qt_text.h"

namespace kelvane::desktop {
namespace {

constexpr int kNameColumnWidth = 340;
// Item data role for the full path. The visible name lacks folder and extension, so two files in
// different subfolders can look alike and only this value tells them apart.
constexpr int kPathRole = Qt::UserRole;

QPushButton* NamedButton(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QLatin1String(name));
  return button;
}

}  // namespace

// Every widget gets a parent, directly or through a layout, so Qt deletes them together with the
// dialog and the raw pointers need no cleanup.
TViewOrPrintLogForm::TViewOrPrintLogForm(core::CoreState& state, QWidget* parent)
    : QDialog(parent), state_(state) {
  setObjectName(QStringLiteral("TViewOrPrintLogForm"));
  setWindowTitle(QStringLiteral("系统日志"));
  conf_ = new ConfForm(state_.Texts, this);
  auto* group = new QGroupBox(QStringLiteral("日志文件"), this);
  group->setObjectName(QStringLiteral("groupFiles"));
  auto* tools = new QWidget(group);
  tools->setObjectName(QStringLiteral("panelTools"));
  btnPrint_ = NamedButton(QStringLiteral("打印"), "btnPrint", tools);
  btnDelete_ = NamedButton(QStringLiteral("删除"), "btnDelete", tools);
  btnView_ = NamedButton(QStringLiteral("查看"), "btnView", tools);
  auto* tools_layout = new QHBoxLayout(tools);
  tools_layout->setContentsMargins(0, 0, 0, 0);
  tools_layout->addWidget(btnPrint_);
  tools_layout->addWidget(btnDelete_);
  tools_layout->addWidget(btnView_);
  tools_layout->addStretch();
  lvLogFile_ = new QTreeWidget(group);
  lvLogFile_->setObjectName(QStringLiteral("lvLogFile"));
  lvLogFile_->setColumnCount(1);
  lvLogFile_->setHeaderHidden(true);
  lvLogFile_->setRootIsDecorated(false);
  lvLogFile_->setColumnWidth(0, kNameColumnWidth);
  lvLogFile_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvLogFile_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* group_layout = new QVBoxLayout(group);
  group_layout->addWidget(tools);
  group_layout->addWidget(lvLogFile_);
  auto* close = NamedButton(QStringLiteral("关闭"), "btnClose", this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(close, 0, Qt::AlignRight);
  resize(420, 420);

  connect(lvLogFile_, &QTreeWidget::itemSelectionChanged, this,
          &TViewOrPrintLogForm::lvLogFileChange);
  connect(lvLogFile_, &QTreeWidget::itemDoubleClicked, this, &TViewOrPrintLogForm::btnViewClick);
  connect(btnView_, &QPushButton::clicked, this, &TViewOrPrintLogForm::btnViewClick);
  connect(btnPrint_, &QPushButton::clicked, this, &TViewOrPrintLogForm::btnPrintClick);
  connect(btnDelete_, &QPushButton::clicked, this, &TViewOrPrintLogForm::btnDeleteClick);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // Nothing is selected yet, so this starts the view, print and delete buttons disabled.
  lvLogFileChange();
}

TViewOrPrintLogForm::~TViewOrPrintLogForm() = default;

std::filesystem::path TViewOrPrintLogForm::LogsFolder() const {
  return state_.AppDir / core::kLogsFolder;
}

void TViewOrPrintLogForm::showEvent(QShowEvent* event) {
  // Spontaneous show events come from the window system, for example when a minimized window is
  // restored. Skipping them keeps the list and its selection; a show by the program reloads the
  // files.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TViewOrPrintLogForm::FormShow() {
  lvLogFile_->clear();
  for (const std::filesystem::path& file : core::ListLogFiles(LogsFolder(), ".txt")) {
    // Constructing the item with the tree as parent appends it and gives the tree ownership.
    auto* item = new QTreeWidgetItem(lvLogFile_);
    // A file a/b.txt is listed as "b", while its data keeps the whole path.
    item->setText(0, ToQString(file.stem().string()));
    item->setData(0, kPathRole, ToQString(file.string()));
  }
  // The rebuilt list has no selection, so the buttons are brought in line here without relying on
  // a selection signal.
  lvLogFileChange();
}

void TViewOrPrintLogForm::lvLogFileChange() {
  const bool selected = !lvLogFile_->selectedItems().isEmpty();
  btnView_->setEnabled(selected);
  btnPrint_->setEnabled(selected);
  // The main window disables deletion for those without the rights.
  btnDelete_->setEnabled(selected && core::LocalAccessOf(core::LocalLoginOf(state_)).log_delete);
}

// Returns the first item Qt reports as selected, or an empty path when there is none; callers must
// test for that before using it.
std::filesystem::path TViewOrPrintLogForm::SelectedPath() const {
  const QList<QTreeWidgetItem*> items = lvLogFile_->selectedItems();
  if (items.isEmpty()) return {};
  return ToUtf8(items.constFirst()->data(0, kPathRole).toString());
}

void TViewOrPrintLogForm::btnViewClick() {
  const std::filesystem::path file = SelectedPath();
  if (file.empty()) return;
  // Opens the file in the desktop's default program for its type. fromLocalFile keeps characters
  // such as "#" as part of the path instead of reading them as URL syntax.
  QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(file.string())));
}

bool TViewOrPrintLogForm::PrintLogFile(const std::filesystem::path& file, QPrinter& printer) {
  QFile in(ToQString(file.string()));
  if (!in.open(QIODevice::ReadOnly)) return false;
  QTextDocument document;
  // The whole file is held in memory. Setting it as plain text prints any markup in a log
  // literally, and the document splits itself into pages.
  document.setPlainText(ToQString(in.readAll().toStdString()));
  document.print(&printer);
  return true;
}

void TViewOrPrintLogForm::btnPrintClick() {
  const std::filesystem::path file = SelectedPath();
  if (file.empty()) return;
  QPrinter printer;
  // The dialog stores the user's choices in this printer, so the same object must be passed on to
  // PrintLogFile.
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  PrintLogFile(file, printer);
}

void TViewOrPrintLogForm::btnDeleteClick() {
  // The button may have been enabled before a logout: the rule holds here too.
  if (!core::LocalAccessOf(core::LocalLoginOf(state_)).log_delete) return;
  // This list is a copy of the item pointers, so deleting an item inside the loop below does not
  // disturb the iteration.
  const QList<QTreeWidgetItem*> items = lvLogFile_->selectedItems();
  if (items.isEmpty()) return;
  conf_->SetQuestion(ToQString((*state_.Texts.get())[core::TextId::LogConfirmDelRecord]));
  conf_->exec();
  if (conf_->Answer() != 1) return;
  const BusyCursor busy;
  const std::filesystem::path folder = LogsFolder();
  for (QTreeWidgetItem* item : items) {
    const std::filesystem::path file = ToUtf8(item->data(0, kPathRole).toString());
    // The existence check runs only when the deletion failed, and its error_code form reports
    // errors without throwing. Deleting an item also removes it from the tree; a file that is
    // still there keeps its entry.
    std::error_code ec;
    // A file that vanished meanwhile leaves the list as well.
    if (core::DeleteLogFile(folder, file) || !std::filesystem::exists(file, ec)) delete item;
  }
  lvLogFileChange();
}

}  // namespace kelvane::desktop
