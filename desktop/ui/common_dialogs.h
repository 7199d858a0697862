#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "core/config/message_texts.h"
#include "core/model/snapshot.h"
#include "message_kind.h"

class QTimer;

namespace Ui {
class MsgForm;
class ConfForm;
class MultiConfForm;
class ProgressStatusForm;
}  // namespace Ui

namespace kelvane::desktop {

using TextsSnapshot = core::Snapshot<core::MessageTexts>;

// The one-button message. The caller sets the window title and the text;
// the title is followed by the program's name.
class MsgForm : public QDialog {
  Q_OBJECT

 public:
  MsgForm(const TextsSnapshot& texts, QWidget* parent = nullptr);
  ~MsgForm() override;
  void SetMessage(const QString& text) { message_ = text; }
  // Shows `text` under `caption` and waits until it is closed.
  void ShowModal(const QString& caption, const QString& text,
                 MessageKind kind = MessageKind::kByCaption);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::MsgForm> ui_;
  const TextsSnapshot& texts_;
  QString message_;
  MessageKind kind_ = MessageKind::kInformation;
};

// The yes/no question; closing it by its caption button counts as no.
class ConfForm : public QDialog {
  Q_OBJECT

 public:
  ConfForm(const TextsSnapshot& texts, QWidget* parent = nullptr);
  ~ConfForm() override;
  void SetQuestion(const QString& text) { question_ = text; }
  // 1 yes, 0 no.
  int Answer() const { return answer_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::ConfForm> ui_;
  const TextsSnapshot& texts_;
  QString question_;
  int answer_ = 0;
};

// The four-answer question; the dialog's result is the answer.
class MultiConfForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kYes = 6;
  static constexpr int kNo = 7;
  static constexpr int kYesToAll = 10;
  static constexpr int kNoToAll = 9;

  explicit MultiConfForm(QWidget* parent = nullptr);
  ~MultiConfForm() override;
  void SetQuestion(const QString& text) { question_ = text; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::MultiConfForm> ui_;
  QString question_;
};

// The progress window, shown without blocking. The caller shows it when it
// is not showing, updates it while working and asks it to close at the end;
// it then closes itself within 100 ms once the event loop runs.
class ProgressStatusForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kTimerMs = 100;

  explicit ProgressStatusForm(QWidget* parent = nullptr);
  ~ProgressStatusForm() override;

  void SetStatusText(const QString& text);
  void SetPercent(int percent);
  void RequestClose() { close_requested_ = true; }
  bool IsShowing() const { return showing_; }
  // Whether the next showing offers the cancel button; hidden by default.
  void SetCancellable(bool cancellable) { cancellable_ = cancellable; }

 Q_SIGNALS:
  // The cancel button was clicked.
  void cancelRequested();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::unique_ptr<Ui::ProgressStatusForm> ui_;
  QTimer* timer_;
  bool close_requested_ = false;
  bool showing_ = false;
  bool cancellable_ = false;
};

}  // namespace kelvane::desktop
