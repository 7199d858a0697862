// The start-up step that depends on what is installed and chosen: the
// language choice.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "common_dialogs.h"
#include "desktop_fixture.h"
#include "sel_lang_form.h"

namespace kelvane::desktop::testing {
namespace {

// Looks the child up by object name and type; a wrong name or type gives null, which the callers
// dereference unchecked.
template <class T>
T* Find(QWidget& parent, const char* name) {
  return parent.findChild<T*>(QLatin1String(name));
}

TEST_F(DesktopTest, LanguageChoiceAtStart) {
  struct Case {
    const char* name;
    const char* lang_name;  // LangName before the start
    const char* choose;     // "" cancels
    bool no_show_me;
    const char* applied;  // LangName afterwards
    bool still_shown_next_time;
  };
  const Case cases[] = {
      {"chosen and kept", "", "English", false, "English", true},
      {"cancelled, box ticked", "", "", true, "", false},
      {"current preselected, box ticked with OK", "English", "English", true, "English", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The ini has to be written before MakeWindow, so that the window starts from this case's
    // settings.
    WriteSystemIni(std::string("[CommonInfo]\nShowLangSelAtStart=1\nLangName=") + c.lang_name +
                   "\n");
    language_choice_ = true;
    auto window = MakeWindow();
    SelLangForm& dialog = window->SelLang();
    QString preselected;
    bool hint = false;
    // The handler has to be in place before window->show(), because the expectations right after
    // show() read what it stored.
    WhenShown(dialog, [&] {
      auto* combo = Find<QComboBox>(dialog, "comboLang");
      preselected = combo->currentText();
      Find<QCheckBox>(dialog, "checkNoShowMe")->setChecked(c.no_show_me);
      if (c.no_show_me) {
        // This inner handler is registered before the dialog's button is clicked, since that click
        // brings up the hint. It must also close the hint, or the dialog would stay blocked behind
        // it.
        WhenShown(window->Msg(), [&] {
          const auto texts = state_->Texts.get();
          hint = Caption(window->Msg()).toStdString() == (*texts)[core::TextId::MsgBoxAlerting] &&
                 Find<QLabel>(window->Msg(), "RzLabelMsg")->text().trimmed().toStdString() ==
                     (*texts)[core::TextId::MsgShowLangAlert];
          Find<QPushButton>(window->Msg(), "btnSure")->click();
        });
      }
      if (*c.choose == '\0') {
        Find<QPushButton>(dialog, "btnCancel")->click();
        return;
      }
      combo->setCurrentText(QString::fromUtf8(c.choose));
      Find<QPushButton>(dialog, "btnSure")->click();
    });
    window->show();
    EXPECT_EQ(preselected, QString::fromUtf8(c.lang_name));
    EXPECT_EQ(hint, c.no_show_me);
    const auto settings = state_->SystemSettings.get();
    EXPECT_EQ(settings->CommonInfo.LangName, c.applied);
    // The tick counts even on cancel: the second case keeps LangName empty and still turns the
    // choice off for the next start.
    EXPECT_EQ(settings->CommonInfo.ShowLangSelAtStart, c.still_shown_next_time);
    if (std::string_view(c.applied) == "English") {
      EXPECT_EQ(window->windowTitle(), QStringLiteral("Telephone Recording System"));
      EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Choose the language"));
    }
    Leave(*window);
  }
}

TEST_F(DesktopTest, LanguageChoiceNeedsAChoiceAndIsSkippedWithoutLanguageFiles) {
  WriteSystemIni("[CommonInfo]\nShowLangSelAtStart=1\n");
  language_choice_ = true;
  {
    auto window = MakeWindow();
    SelLangForm& dialog = window->SelLang();
    bool alerted = false;
    WhenShown(dialog, [&] {
      EXPECT_EQ(Find<QComboBox>(dialog, "comboLang")->currentIndex(), -1);
      MsgForm& alert = *dialog.findChild<MsgForm*>();
      WhenShown(alert, [&] {
        alerted = Caption(alert) == QStringLiteral("提示");
        Find<QPushButton>(alert, "btnSure")->click();
        // Still open: now choose and confirm.
        EXPECT_TRUE(dialog.isVisible());
        Find<QComboBox>(dialog, "comboLang")->setCurrentIndex(0);
        // The click is queued so that the alert's own click handling can finish first. OK is then
        // pressed again from the event loop, with a language chosen this time.
        QTimer::singleShot(0, &dialog, [&] { Find<QPushButton>(dialog, "btnSure")->click(); });
      });
      Find<QPushButton>(dialog, "btnSure")->click();
    });
    window->show();
    EXPECT_TRUE(alerted);
    EXPECT_FALSE(state_->SystemSettings.get()->CommonInfo.LangName.empty());
    Leave(*window);
  }
  // The box was never ticked above, so the choice is still switched on. Only the missing language
  // folder can keep the dialog away now.
  std::filesystem::remove_all(home_.path() / "Lang");
  auto window = MakeWindow();
  bool shown = false;
  WhenShown(window->SelLang(), [&] {
    shown = true;
    // Reached only if the dialog does appear; closing it lets the test fail at the check below and
    // not hang.
    window->SelLang().reject();
  });
  window->show();
  EXPECT_FALSE(shown);
  Leave(*window);
}

}  // namespace
}  // namespace kelvane::desktop::testing
