#pragma once

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class EditCallLogCommentForm;
}

namespace kelvane::desktop {

// Edits the note of one call record. The caller sets the note, shows the
// dialog modally and, after OK, takes the edited note back; Cancel leaves
// the note as it was set. The memo holds at most kMaxNoteLength characters.
class TEditCallLogCommentForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxNoteLength = 200;

  explicit TEditCallLogCommentForm(QWidget* parent = nullptr);
  ~TEditCallLogCommentForm() override;

  // The note shown the next time the dialog opens.
  void SetNote(const QString& note);
  // The note as set, or after OK the memo's text without leading and
  // trailing blanks and control characters.
  QString Note() const { return note_; }
  // Shows the dialog modally; true on OK.
  bool Run();

  void btnSureClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void LimitLength();

  std::unique_ptr<Ui::EditCallLogCommentForm> ui_;
  QString note_;
};

}  // namespace kelvane::desktop
