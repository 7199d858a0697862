/*
 * Opens the message box, the question dialogs and the progress window for real and checks their
 * layout, icons, titles and answers. A modal call returns only when its dialog closes, so each
 * click is queued beforehand on a zero timer, which fires in the dialog's own event loop. The
 * progress window is shown without blocking, and its test waits for it to disappear.
 */
#include "common_dialogs.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include <gtest/gtest.h>

namespace kelvane::desktop {
namespace {

constexpr int kDeadlineMs = 5000;

QPushButton* Button(QDialog& dialog, const char* name) {
  return dialog.findChild<QPushButton*>(QLatin1String(name));
}

// Shows `box` with `text` under `caption`, as it looks once it is up.
struct ShownMessageBox {
  QSize size;
  QString title;
  QImage icon;
  bool text_whole = false;
  int button_offset = 0;  // the OK button's distance from the centre
};
// Measures the box from inside its modal loop, while it is on screen, then presses OK so that
// ShowModal returns. The locals captured by reference outlive the callback because ShowModal
// blocks until that click.
ShownMessageBox ShowMessageBox(MsgForm& box, const QString& caption, const QString& text,
                               MessageKind kind = MessageKind::kByCaption) {
  ShownMessageBox shown;
  QTimer::singleShot(0, &box, [&] {
    auto* label = box.findChild<QLabel*>(QStringLiteral("RzLabelMsg"));
    QPushButton* sure = Button(box, "btnSure");
    shown.size = box.size();
    shown.title = box.windowTitle();
    shown.icon = box.findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().toImage();
    // A wrapped label needs the height that its width calls for, an unwrapped one the width of its
    // text.
    shown.text_whole = label->wordWrap() ? label->height() >= label->heightForWidth(label->width())
                                         : label->width() >= label->minimumSizeHint().width();
    // Centre of the button less centre of the box: a button at 60, 80 wide, in a box 200 wide
    // gives 60 + 40 - 100 = 0.
    shown.button_offset = sure->x() + sure->width() / 2 - box.width() / 2;
    sure->click();
  });
  box.ShowModal(caption, text, kind);
  return shown;
}

// The box has to take its icon from the same style at 32 by 32 for the images to compare equal.
QImage MessageBoxIcon(QStyle::StandardPixmap which) {
  return QApplication::style()->standardIcon(which).pixmap(32, 32).toImage();
}

TEST(CommonDialogs, MessageBoxFitsItsTextCentresItsButtonAndNamesTheProgram) {
  TextsSnapshot texts(core::MessageTexts::Defaults());
  MsgForm box(texts);
  const ShownMessageBox small = ShowMessageBox(box, QStringLiteral("提示"), QStringLiteral("x"));
  EXPECT_TRUE(small.text_whole);
  // The halves are whole numbers and may be rounded, so a small offset is allowed.
  EXPECT_LE(std::abs(small.button_offset), 2);
  EXPECT_EQ(small.title, QStringLiteral("提示 - Sorvic"));
  EXPECT_EQ(small.icon, MessageBoxIcon(QStyle::SP_MessageBoxInformation));
  EXPECT_EQ(Button(box, "btnSure")->text(), QStringLiteral("确定"));

  const ShownMessageBox wide =
      ShowMessageBox(box, QStringLiteral("提示"), QString(60, QLatin1Char('w')));
  EXPECT_TRUE(wide.text_whole);
  EXPECT_GT(wide.size.width(), small.size.width());
  EXPECT_LE(std::abs(wide.button_offset), 2);

  // A long text wraps instead of making the box wider than the screen.
  const ShownMessageBox long_text =
      ShowMessageBox(box, QStringLiteral("错误"),
                     QString(80, QLatin1Char('w'))
                         .repeated(8)
                         .replace(QStringLiteral("ww"), QStringLiteral("w ")));
  // The text has 640 characters, and every second w became a space, which gives the label plenty
  // of places to break.
  EXPECT_TRUE(long_text.text_whole);
  EXPECT_LT(long_text.size.width(), QApplication::primaryScreen()->availableGeometry().width());
  EXPECT_GT(long_text.size.height(), small.size.height());
  // Errors and warnings show their own icons.
  EXPECT_EQ(long_text.icon, MessageBoxIcon(QStyle::SP_MessageBoxCritical));
  EXPECT_EQ(
      ShowMessageBox(box, QStringLiteral("提示"), QStringLiteral("x"), MessageKind::kWarning).icon,
      MessageBoxIcon(QStyle::SP_MessageBoxWarning));
}

TEST(CommonDialogs, ConfirmationAnswers) {
  TextsSnapshot texts(core::MessageTexts::Defaults());
  ConfForm question(texts);
  question.setWindowTitle(QStringLiteral("确认"));
  question.SetQuestion(QStringLiteral("Sure?"));
  QTimer::singleShot(0, &question, [&question] { Button(question, "btnSure")->click(); });
  question.exec();
  EXPECT_EQ(question.Answer(), 1);
  EXPECT_EQ(question.windowTitle(), QStringLiteral("确认 - Sorvic"));
  EXPECT_GT(Button(question, "btnCancel")->x(),
            Button(question, "btnSure")->x() + Button(question, "btnSure")->width());
  // Closed by its caption button: no.
  QTimer::singleShot(0, &question, [&question] { question.close(); });
  // The same dialog is run again, so the earlier answer of 1 must not survive.
  question.exec();
  EXPECT_EQ(question.Answer(), 0);
  // The second run must not append the program's name once more.
  EXPECT_EQ(question.windowTitle(), QStringLiteral("确认 - Sorvic"));

  MultiConfForm multi;
  multi.SetQuestion(QStringLiteral("Overwrite?"));
  QTimer::singleShot(0, &multi, [&multi] { Button(multi, "btnYesAll")->click(); });
  EXPECT_EQ(multi.exec(), MultiConfForm::kYesToAll);
  // Right edge of the previous button. Each button must start at or after it, which checks order
  // and overlap together.
  int right = 0;
  for (const char* name : {"btnYes", "btnNO", "btnYesAll", "btnNoAll"}) {
    EXPECT_GE(Button(multi, name)->x(), right) << name;
    right = Button(multi, name)->x() + Button(multi, name)->width();
  }
  EXPECT_LE(right, multi.width());
}

TEST(CommonDialogs, ProgressWindowClosesItselfAfterTheRequest) {
  ProgressStatusForm progress;
  progress.show();
  EXPECT_TRUE(progress.IsShowing());
  progress.SetStatusText(QStringLiteral("Copying"));
  progress.SetPercent(40);
  progress.RequestClose();
  // The wait keeps the event loop running, so a close that happens later still counts.
  ASSERT_TRUE(QTest::qWaitFor([&progress] { return !progress.IsShowing(); }, kDeadlineMs));
  EXPECT_FALSE(progress.isVisible());
}

}  // namespace
}  // namespace kelvane::desktop
