/*
 * Keeps a list widget of folders and the line edit beside it in step, and enables the buttons that
 * fit the current state. Button clicks change the list directly and set edited_; Entries reads the
 * result back from the list itself, so there is no second copy to keep up to date. Text that the
 * code puts into the edit is announced through text_set_, which EditChanged uses up on the next
 * change signal. Missing folders go through AskCreate, for Add as well as AppendCreating.
 */
#include "folder_list_editor.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <system_error>

#include "common_dialogs.h"
#include "core/config/text_format.h"
#include "qt_text.h"

namespace kelvane::desktop {

using core::TextId;

FolderListEditor::FolderListEditor(Controls controls, Dialogs dialogs, bool create_missing,
                                   TextId browse_title, QObject* parent)
    : QObject(parent),
      c_(controls),
      dialogs_(dialogs),
      create_missing_(create_missing),
      browse_title_(browse_title) {
  connect(c_.edit, &QLineEdit::textChanged, this, &FolderListEditor::EditChanged);
  connect(c_.list, &QListWidget::itemClicked, this, &FolderListEditor::ListClicked);
  connect(c_.browse, &QAbstractButton::clicked, this, &FolderListEditor::Browse);
  connect(c_.add, &QPushButton::clicked, this, &FolderListEditor::Add);
  connect(c_.del, &QPushButton::clicked, this, &FolderListEditor::Delete);
  connect(c_.replace, &QPushButton::clicked, this, &FolderListEditor::Replace);
  connect(c_.up, &QPushButton::clicked, this, [this] { Move(-1); });
  connect(c_.down, &QPushButton::clicked, this, [this] { Move(1); });
}

QString FolderListEditor::Text(TextId id) const {
  return ToQString((*dialogs_.texts.get())[id]);
}

void FolderListEditor::Show(const std::vector<std::string>& folders) {
  c_.list->clear();
  for (const std::string& folder : folders) {
    const QString entry = ToQString(folder).trimmed();
    if (!entry.isEmpty()) c_.list->addItem(entry);
  }
  edited_ = false;
  c_.edit->clear();
  // A flag still set here would make EditChanged ignore the user's first keystroke after the list
  // is shown.
  text_set_ = false;
  c_.replace->setEnabled(false);
  c_.add->setEnabled(false);
  // Selecting by code emits no itemClicked, so the edit stays empty although a row is current.
  if (c_.list->count() > 0) c_.list->setCurrentRow(0);
  c_.del->setEnabled(c_.list->count() > 0);
}

std::vector<std::string> FolderListEditor::Entries() const {
  std::vector<std::string> entries;
  for (int i = 0; i < c_.list->count(); ++i)
    entries.push_back(ToUtf8(c_.list->item(i)->text()));
  return entries;
}

void FolderListEditor::Browse() {
  const QString chosen = dialogs_.choose_folder(Text(browse_title_)).trimmed();
  // The second test also guards the flag: setText with unchanged text emits no textChanged, so
  // text_set_ would stay true and swallow the user's next edit.
  if (chosen.isEmpty() || chosen == c_.edit->text().trimmed()) return;
  text_set_ = true;
  c_.edit->setText(chosen);
  // EditChanged skips this change, so add is enabled here; replace stays as it was.
  c_.add->setEnabled(true);
}

void FolderListEditor::EditChanged() {
  if (text_set_) {
    text_set_ = false;
    return;
  }
  const bool any = !c_.edit->text().trimmed().isEmpty();
  c_.replace->setEnabled(any);
  c_.add->setEnabled(any);
}

void FolderListEditor::ListClicked() {
  if (c_.list->count() == 0 || c_.list->currentItem() == nullptr) return;
  const QString entry = c_.list->currentItem()->text();
  // Only a real change may set the flag, since only that makes EditChanged clear it.
  if (c_.edit->text() != entry) {
    text_set_ = true;
    c_.edit->setText(entry);
  }
  c_.replace->setEnabled(false);
  c_.add->setEnabled(false);
}

bool FolderListEditor::AskCreate(const QString& folder, bool keep_on_failure) {
  dialogs_.conf.SetQuestion(ToQString(
      core::FormatText((*dialogs_.texts.get())[TextId::LogConfirmCreateFolder], {ToUtf8(folder)})));
  dialogs_.conf.exec();
  if (dialogs_.conf.Answer() != 1) return true;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(ToUtf8(folder)), ec);
  if (!ec) return true;
  dialogs_.msg.ShowModal(
      Text(TextId::MsgBoxError),
      ToQString(core::FormatText((*dialogs_.texts.get())[TextId::LogCreateFolderFail],
                                 {ToUtf8(folder)})));
  return keep_on_failure;
}

void FolderListEditor::AfterAppend() {
  if (c_.list->count() == 1) {
    c_.list->setCurrentRow(0);
    c_.del->setEnabled(true);
  }
  edited_ = true;
}

void FolderListEditor::Add() {
  const QString folder = c_.edit->text().trimmed();
  if (folder.isEmpty()) return;
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::path(ToUtf8(folder)), ec)) {
    if (!create_missing_) {
      dialogs_.msg.ShowModal(Text(TextId::MsgBoxError), Text(TextId::LogPathNotExists));
      return;
    }
    // False leaves the path in the edit after a failed creation, so the user can correct it and
    // press add again.
    if (!AskCreate(folder, false)) return;
  }
  c_.list->addItem(folder);
  c_.edit->clear();
  c_.add->setEnabled(false);
  AfterAppend();
}

void FolderListEditor::AppendCreating(const std::vector<std::string>& folders) {
  if (folders.empty()) return;
  for (const std::string& folder : folders) {
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::path(folder), ec))
      AskCreate(ToQString(folder), true);
    c_.list->addItem(ToQString(folder));
  }
  AfterAppend();
}

void FolderListEditor::Delete() {
  QListWidgetItem* item = c_.list->currentItem();
  if (item == nullptr || item->text().trimmed().isEmpty()) return;
  // takeItem hands the item to the caller, who must delete it.
  delete c_.list->takeItem(c_.list->row(item));
  edited_ = true;
  if (!create_missing_) c_.edit->clear();
  if (c_.list->count() == 0) c_.del->setEnabled(false);
}

void FolderListEditor::Replace() {
  QListWidgetItem* item = c_.list->currentItem();
  if (item == nullptr) return;
  item->setText(c_.edit->text());
  c_.replace->setEnabled(false);
  c_.add->setEnabled(false);
  edited_ = true;
}

void FolderListEditor::Move(int step) {
  const int row = c_.list->currentRow();
  const int other = row + step;
  // With nothing selected row is -1; row 0 with step -1 gives -1 for other. Both are refused.
  if (c_.list->count() < 2 || row < 0 || other < 0 || other >= c_.list->count()) return;
  QListWidgetItem* item = c_.list->takeItem(row);
  // The new index is counted without the taken item: in A, B, C, moving B down takes it from row 1
  // and inserts it at 2, giving A, C, B.
  c_.list->insertItem(other, item);
  // Keeps the moved entry current, so repeated clicks carry the same entry on.
  c_.list->setCurrentRow(other);
  edited_ = true;
}

}  // namespace kelvane::desktop
