#include "common_dialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace kelvane::desktop {
namespace {

constexpr int kDeadlineMs = 5000;

QPushButton* Button(QDialog& dialog, const char* name) {
  return dialog.findChild<QPushButton*>(QLatin1String(name));
}

TEST(CommonDialogs, MessageBoxGrowsWithItsTextAndCentresItsButton) {
  TextsSnapshot texts(core::MessageTexts::Defaults());
  MsgForm box(texts);
  box.SetMessage(QStringLiteral("x"));
  QTimer::singleShot(0, &box, [&box] { Button(box, "btnSure")->click(); });
  box.exec();
  EXPECT_EQ(box.width(), 100);
  QPushButton* sure = Button(box, "btnSure");
  EXPECT_EQ(sure->x(), (100 - sure->width()) / 2);
  EXPECT_EQ(sure->text(), QStringLiteral("确定"));

  box.SetMessage(QString(60, QLatin1Char('w')));
  QTimer::singleShot(0, &box, [&box] { Button(box, "btnSure")->click(); });
  box.exec();
  EXPECT_GT(box.width(), 200);
  EXPECT_EQ(sure->x(), (box.width() - sure->width()) / 2);
}

TEST(CommonDialogs, ConfirmationAnswers) {
  TextsSnapshot texts(core::MessageTexts::Defaults());
  ConfForm question(texts);
  question.SetQuestion(QStringLiteral("Sure?"));
  QTimer::singleShot(0, &question, [&question] { Button(question, "btnSure")->click(); });
  question.exec();
  EXPECT_EQ(question.Answer(), 1);
  EXPECT_EQ(Button(question, "btnCancel")->x(),
            Button(question, "btnSure")->x() + Button(question, "btnSure")->width() + 16);
  // Closed by its caption button: no.
  QTimer::singleShot(0, &question, [&question] { question.close(); });
  question.exec();
  EXPECT_EQ(question.Answer(), 0);

  MultiConfForm multi;
  multi.SetQuestion(QStringLiteral("Overwrite?"));
  QTimer::singleShot(0, &multi, [&multi] { Button(multi, "btnYesAll")->click(); });
  EXPECT_EQ(multi.exec(), MultiConfForm::kYesToAll);
  EXPECT_EQ(multi.width(), 380);
}

TEST(CommonDialogs, ProgressWindowClosesItselfAfterTheRequest) {
  ProgressStatusForm progress;
  progress.show();
  EXPECT_TRUE(progress.IsShowing());
  progress.SetStatusText(QStringLiteral("Copying"));
  progress.SetPercent(40);
  progress.RequestClose();
  ASSERT_TRUE(QTest::qWaitFor([&progress] { return !progress.IsShowing(); }, kDeadlineMs));
  EXPECT_FALSE(progress.isVisible());
}

}  // namespace
}  // namespace kelvane::desktop
