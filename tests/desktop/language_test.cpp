/*
 * Checks how the texts of a language file reach the windows, the core's messages and the log, and
 * how they are written back to a file. The window cases show a window, let it start in some
 * language or apply one by name, and compare the texts of components found by object name. The
 * starting language depends on LangName in the system ini, so cases that care write that file
 * before MakeWindow. Each window is closed with Leave, and before another one is made. The last
 * two cases need no window: one compares key sets, the other sets properties directly.
 */
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "about_form.h"
#include "common_dialogs.h"
#include "core/config/language_file.h"
#include "desktop_fixture.h"
#include "edit_call_comment_form.h"
#include "input_pass_form.h"
#include "language_applier.h"
#include "log_list_model.h"
#include "qt_text.h"
#include "record_property_form.h"
#include "sel_columns_form.h"
#include "sel_lang_form.h"

namespace kelvane::desktop::testing {
namespace {

TEST_F(DesktopTest, LanguageReachesEveryWindowAndTheCoreTexts) {
  auto window = MakeWindow();
  window->show();
  EXPECT_EQ(Find<QToolButton>(*window, "btnExit")->text(), QStringLiteral("退出"));
  window->ApplyLanguage(QStringLiteral("English"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Telephone Recording System"));
  EXPECT_EQ(Find<QToolButton>(*window, "btnExit")->text(), QStringLiteral("Exit"));
  EXPECT_EQ(Find<QToolButton>(*window, "btnDevState")->text(), QStringLiteral("Live view"));
  EXPECT_EQ(Find<QMenu>(*window, "NodeFile")->title(), QStringLiteral("&File"));
  EXPECT_EQ(Find<QAction>(*window, "TrayNodeOpen")->text(), QStringLiteral("Show window"));
  EXPECT_EQ(window->Conf().windowTitle(), QStringLiteral("Confirm"));
  EXPECT_EQ(Find<QPushButton>(window->MultiConf(), "btnYesAll")->text(),
            QStringLiteral("Yes to all"));
  // The core's texts are a separate table from the widgets' captions, so a language change has to
  // replace both.
  EXPECT_EQ((*state_->Texts.get())[core::TextId::LogExitProgram], "Program exited");
  // Applying a language stores its name as the chosen one. Later cases depend on this: a new
  // window in the same home would start in English unless LangName is cleared first.
  EXPECT_EQ(state_->SystemSettings.get()->CommonInfo.LangName, "English");
  EXPECT_TRUE(Find<QAction>(*window, "NodeLang1")->actionGroup() != nullptr);

  window->ApplyLanguage(QStringLiteral("简体中文"));
  EXPECT_EQ(Find<QToolButton>(*window, "btnExit")->text(), QStringLiteral("退出"));
  Leave(*window);
}

// Where nobody can choose (no display), the locale's language serves until
// one is chosen; it is not stored as chosen.
TEST_F(DesktopTest, AnUnattendedStartWithoutAChoiceUsesTheLocaleLanguage) {
  struct Case {
    const char* what;
    bool unattended;
    const char* lang_name;  // LangName before the start
    const char* locale;     // the locale's language
    const char* exit_text;
  };
  // An empty LangName means nothing was chosen. The last two rows show the limits of the locale: a
  // stored choice overrides it, and with a display it is ignored, so the window keeps its Chinese
  // texts even though the locale is English.
  const Case cases[] = {
      {"unattended, English locale", true, "", "English", "Exit"},
      {"unattended, Chinese locale", true, "", "简体中文", "退出"},
      {"unattended, a chosen language wins", true, "简体中文", "English", "退出"},
      {"on a display the locale is not used", false, "", "English", "退出"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each case, so that no LangName is carried over from the case before.
    WriteSystemIni(std::string("[CommonInfo]\nLangName=") + c.lang_name + "\n");
    auto window = MakeWindow();
    // Both values have to be in place before show(), after which the button's text is already
    // checked.
    window->SetUnattended(c.unattended);
    window->SetLocaleLanguage(QString::fromUtf8(c.locale));
    window->show();
    EXPECT_EQ(Find<QToolButton>(*window, "btnExit")->text(), QString::fromUtf8(c.exit_text));
    // LangName must be the same as before the start, so a locale language in use leaves an empty
    // name empty.
    EXPECT_EQ(state_->SystemSettings.get()->CommonInfo.LangName, c.lang_name);
    Leave(*window);
  }
}

// The lines the device start writes before any language is applied are in
// the language the start goes on in: the locale's when nobody can choose.
TEST_F(DesktopTest, TheDeviceStartLogsInTheLanguageTheProgramRunsIn) {
  core::TLanguageFile english;
  ASSERT_TRUE(english.SetFileName(home_.path() / "Lang" / "English.ini"));
  // The expected text is taken from the language file itself, so rewording it there does not break
  // this case.
  const std::string no_box = english.GetText("Msg.NoBoxConfigured");
  // An empty string is contained in every line, so the search further down would succeed without
  // proving anything.
  ASSERT_FALSE(no_box.empty());
  device_.init_result = -3;  // the library's answer to a file without boxes
  WriteSystemIni("[CommonInfo]\nLangName=\n");
  auto window = MakeWindow();
  window->SetUnattended(true);
  window->SetLocaleLanguage(QStringLiteral("English"));
  window->show();
  // Log lines are queued first. They are handed over here and the event loop then runs once, so
  // that the list model holds them before it is read.
  state_->logs.DeliverQueuedLines();
  QCoreApplication::processEvents();
  const QStringList& lines = window->LogList().lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&no_box](const QString& line) {
    return line.contains(ToQString(no_box));
  })) << ToUtf8(lines.join(QLatin1Char('\n')));
  // Finding the English line is not enough: the built-in default text of the same message must be
  // absent, or the start would have logged in the wrong language too.
  EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
    return line.contains(Default(core::TextId::MsgNoBoxConfigured));
  }));
  Leave(*window);
}

// Each line of the dialogs' sections names a component that takes its value.
TEST_F(DesktopTest, BothLanguageFilesTranslateEveryLineOfTheMainWindowsDialogs) {
  auto window = MakeWindow();
  window->show();
  ForEachShippedLanguage([&window](const core::TLanguageFile& language) {
    for (QWidget* form :
         {static_cast<QWidget*>(&window->InputPass()), static_cast<QWidget*>(&window->SelColumns()),
          static_cast<QWidget*>(&window->EditCallLogComment()),
          static_cast<QWidget*>(&window->RecLogProperty()), static_cast<QWidget*>(&window->About()),
          static_cast<QWidget*>(&window->SelLang())})
      ExpectSectionApplies(*form, language);
  });
  Leave(*window);
}

// The lines of a section are applied from top to bottom. The title and btnExit change, the empty
// btnSearch value leaves the old caption, and btnNope names no component, which ends the section.
// NodeExit comes after it and therefore keeps its text although the file has a value for it.
TEST_F(DesktopTest, AMissingComponentEndsTheSectionAndEmptyValuesKeepTheirText) {
  home_.Write("Lang/Probe.ini",
              "[common]\n[TMainForm]\n.Caption=Probe\nbtnExit.Caption=Quit\n"
              "btnSearch.Caption=\nbtnNope.Caption=X\nNodeExit.Caption=Leave\n");
  auto window = MakeWindow();
  window->show();
  window->ApplyLanguage(QStringLiteral("Probe"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Probe"));
  EXPECT_EQ(Find<QToolButton>(*window, "btnExit")->text(), QStringLiteral("Quit"));
  EXPECT_EQ(Find<QToolButton>(*window, "btnSearch")->text(), QStringLiteral("录音查询"));
  EXPECT_EQ(Find<QAction>(*window, "NodeExit")->text(), QStringLiteral("退出"));
  Leave(*window);
}

TEST_F(DesktopTest, TemplateExportRoundTrips) {
  auto english = MakeWindow();
  english->show();
  english->ApplyLanguage(QStringLiteral("English"));
  // This hint is set on the live button, so it can reach default.ini only if the export reads the
  // components as they are now.
  Find<QToolButton>(*english, "btnExit")->setToolTip(QStringLiteral("Leave the recorder"));
  ASSERT_TRUE(english->ExportLanguageTemplate());
  ASSERT_TRUE(std::filesystem::exists(home_.path() / "Lang" / "default.ini"));
  Leave(*english);

  // The English choice was stored when it was applied. Clearing it lets the second window start in
  // Chinese, so the English texts found later must come from the exported file.
  WriteSystemIni("[CommonInfo]\nLangName=\n");
  auto fresh = MakeWindow();
  fresh->show();
  EXPECT_EQ(Find<QToolButton>(*fresh, "btnExit")->text(), QStringLiteral("退出"));
  fresh->ApplyLanguage(QStringLiteral("default"));
  // Language menu items are numbered by the files found at start, which differ here.
  const QRegularExpression language_item(QStringLiteral("^NodeLang\\d+$"));
  int compared = 0;
  for (QObject* component : FormComponents(english.get())) {
    // A numbered item may stand for another language in the second window, or have no counterpart
    // there.
    if (language_item.match(component->objectName()).hasMatch()) continue;
    QObject* twin = fresh->findChild<QObject*>(component->objectName());
    ASSERT_NE(twin, nullptr) << component->objectName().toStdString();
    for (const char* prop : {"caption", "hint", "items"}) {
      const auto want = GetProp(component, prop);
      // Components without the property, or with an empty value, are skipped, because an empty
      // value in a language file leaves the existing text alone and proves nothing about the round
      // trip.
      if (!want || want->empty()) continue;
      EXPECT_EQ(GetProp(twin, prop), want) << component->objectName().toStdString() << prop;
      ++compared;
    }
  }
  // Guards against a loop that skipped nearly everything and so passed without comparing.
  EXPECT_GT(compared, 30);
  EXPECT_EQ(fresh->windowTitle(), QStringLiteral("Telephone Recording System"));
  EXPECT_EQ(Find<QToolButton>(*fresh, "btnExit")->toolTip(), QStringLiteral("Leave the recorder"));
  Leave(*fresh);
}

// Every common key that the windows' sources ask for by name (besides the
// core's own texts), and every common key of either file, is in both files.
TEST(LanguageKeys, EveryKeyTheWindowsAskForIsInBothLanguageFiles) {
  const std::filesystem::path source(KELVANE_SOURCE_DIR);
  // Matches a quoted name of two parts that both start with a capital, such as
  // "Msg.NoBoxConfigured". A component line such as "btnExit.Caption" starts in lower case and is
  // left out. A key put together at run time is not found this way.
  const QRegularExpression key(QStringLiteral("\"([A-Z][A-Za-z]+\\.[A-Z][A-Za-z0-9.]*)\""));
  std::set<std::string> asked;
  for (const char* folder : {"desktop/ui", "desktop/app"}) {
    for (const auto& entry : std::filesystem::directory_iterator(source / folder)) {
      if (entry.path().extension() != ".cpp") continue;
      QFile file(ToQString(entry.path().string()));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      const QString text = QString::fromUtf8(file.readAll());
      for (auto it = key.globalMatch(text); it.hasNext();)
        asked.insert(ToUtf8(it.next().captured(1)));
    }
  }
  // If the folders or the pattern stopped matching, the set would be nearly empty and the checks
  // below would pass with nothing to check.
  EXPECT_GT(asked.size(), 40u);
  std::vector<std::set<std::string>> common;
  ForEachShippedLanguage([&](const core::TLanguageFile& language) {
    std::set<std::string> keys;
    for (const auto& [k, v] : language.CommonLines())
      keys.insert(k);
    for (const std::string& k : asked)
      EXPECT_EQ(keys.count(k), 1u) << k;
    // The set is moved away, so it has to come after the last lookup in keys.
    common.push_back(std::move(keys));
  });
  // Needed before the two sets are indexed. Their comparison also catches a key that no window
  // asks for but only one file has.
  ASSERT_EQ(common.size(), 2u);
  EXPECT_EQ(common[0], common[1]);
}

TEST(LanguageApplier, StringListsFollowTheLanguageFileQuoting) {
  QComboBox combo;
  // A space separates items just as the bar does, so "one|two three" gives three items. Quotes
  // keep "two three" together, and reading the property back puts the quotes in again, so the
  // value can be written and read without changing. The property name is accepted as "Items" and
  // as "items".
  ASSERT_TRUE(SetProp(&combo, "Items", "one|two three"));
  EXPECT_EQ(combo.count(), 3);
  ASSERT_TRUE(SetProp(&combo, "items", "one|\"two three\""));
  ASSERT_EQ(combo.count(), 2);
  EXPECT_EQ(combo.itemText(1), QStringLiteral("two three"));
  EXPECT_EQ(GetProp(&combo, "Items"), "one|\"two three\"");
  EXPECT_TRUE(SetProp(&combo, "Enabled", "False"));
  EXPECT_FALSE(combo.isEnabled());
  // An unknown property is reported by the return value, with no exception.
  EXPECT_FALSE(SetProp(&combo, "NoSuchProperty", "1"));
}

}  // namespace
}  // namespace kelvane::desktop::testing
