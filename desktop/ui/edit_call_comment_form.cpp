#include "edit_call_comment_form.h"

#include <QTextCursor>

#include "ui_edit_call_comment_form.h"

namespace kelvane::desktop {
namespace {

bool Blank(QChar c) {
  return c.unicode() < 33;
}

// Without leading and trailing characters below code 33 (blanks, line
// breaks and other control characters).
QString TrimBlanks(const QString& text) {
  qsizetype from = 0;
  qsizetype to = text.size();
  while (from < to && Blank(text[from]))
    ++from;
  while (to > from && Blank(text[to - 1]))
    --to;
  return text.mid(from, to - from);
}

// Characters, a surrogate pair counting once.
qsizetype CharCount(const QString& text) {
  qsizetype count = 0;
  for (qsizetype i = 0; i < text.size(); ++i)
    if (!text[i].isLowSurrogate() || i == 0 || !text[i - 1].isHighSurrogate()) ++count;
  return count;
}

// The index `count` characters before `index`, not splitting a pair; stops at 0.
qsizetype CharsBefore(const QString& text, qsizetype index, qsizetype count) {
  while (count-- > 0 && index > 0) {
    --index;
    if (index > 0 && text[index].isLowSurrogate() && text[index - 1].isHighSurrogate()) --index;
  }
  return index;
}

}  // namespace

TEditCallLogCommentForm::TEditCallLogCommentForm(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::EditCallLogCommentForm>()) {
  ui_->setupUi(this);
  connect(ui_->memoComment, &QPlainTextEdit::textChanged, this,
          &TEditCallLogCommentForm::LimitLength);
  connect(ui_->btnSure, &QPushButton::clicked, this, &TEditCallLogCommentForm::btnSureClick);
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TEditCallLogCommentForm::~TEditCallLogCommentForm() = default;

void TEditCallLogCommentForm::SetNote(const QString& note) {
  note_ = note;
}

bool TEditCallLogCommentForm::Run() {
  return exec() == QDialog::Accepted;
}

void TEditCallLogCommentForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ui_->memoComment->setPlainText(TrimBlanks(note_));
  ui_->memoComment->moveCursor(QTextCursor::End);
  ui_->memoComment->setFocus();
}

void TEditCallLogCommentForm::btnSureClick() {
  note_ = TrimBlanks(ui_->memoComment->toPlainText());
  accept();
}

// A plain text edit has no length limit of its own: what goes past it is
// taken out again where it was typed or pasted, so the text already there
// stays.
void TEditCallLogCommentForm::LimitLength() {
  QPlainTextEdit* memo = ui_->memoComment;
  const QString text = memo->toPlainText();
  const qsizetype over = CharCount(text) - kMaxNoteLength;
  if (over <= 0) return;
  QTextCursor cursor = memo->textCursor();
  qsizetype end = cursor.position();
  qsizetype start = CharsBefore(text, end, over);
  if (CharCount(text.mid(start, end - start)) < over) {
    // Set by code with the cursor at the start: the end goes.
    end = text.size();
    start = CharsBefore(text, end, over);
  }
  cursor.setPosition(static_cast<int>(start));
  cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  memo->setTextCursor(cursor);
}

}  // namespace kelvane::desktop
