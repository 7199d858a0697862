#pragma once

#include <QDialog>
#include <QLabel>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/config/language_file.h"
#include "core/config/message_texts.h"
#include "core/db/call_log_db.h"
#include "core/recorder/recorder.h"
#include "core/state/core_state.h"
#include "language_applier.h"
#include "main_window.h"
#include "qt_text.h"
#include "recorder_rig.h"

namespace kelvane::desktop::testing {

inline constexpr int kDeadlineMs = 5000;

// A fresh folder under the system's temporary folder, removed at the end.
using TempFolder = core::testing::TempHome;

// A page that counts what the main window asks of it.
class FakePage : public MainPage {
 public:
  FakePage(QWidget* parent, std::vector<std::string>& journal, std::string name)
      : MainPage(parent), journal_(journal), name_(std::move(name)) {}
  void InitFrame() override { journal_.push_back("init " + name_); }
  void ShowFrame() override { journal_.push_back("show " + name_); }
  void ReleaseFrame() override { journal_.push_back("release " + name_); }
  void SortByColumn(int column, bool ascending) override {
    journal_.push_back("sort " + std::to_string(column) + (ascending ? " up" : " down"));
  }
  void RebuildColumns() override { journal_.push_back("rebuild columns " + name_); }
  void ApplyColumnWidths() override { journal_.push_back("column widths " + name_); }
  void ArrangeSearchOptions() override { journal_.push_back("arrange options " + name_); }

 private:
  std::vector<std::string>& journal_;
  std::string name_;
};

// The recorder on fake libraries in a temporary home folder that holds the
// resources of the source tree (the language files); the pages and the web
// server write what they are asked into a journal.
class DesktopTest : public ::testing::Test {
 protected:
  DesktopTest() {
    recorder_.StartWebServer = [this] { journal_.push_back("StartWebServer"); };
    recorder_.StopWebServer = [this] { journal_.push_back("StopWebServer"); };
  }

  std::unique_ptr<MainWindow> MakeWindow(QStringList args = {QStringLiteral("sorvic")}) {
    auto window = std::make_unique<MainWindow>(recorder_, std::move(args));
    if (!language_choice_) SkipLanguageChoice();
    for (int page = 1; page <= kPageCount; ++page) {
      window->SetPageFactory(page, [this, page](QWidget* parent) -> MainPage* {
        // The boxes are known before the first page is made.
        const bool devices = !device_.calls_named("init").empty();
        journal_.push_back("create page " + std::to_string(page) +
                           (devices ? "" : " before the devices"));
        return new FakePage(parent, journal_, std::to_string(page));
      });
    }
    return window;
  }

  // The language choice at start would wait for an answer.
  void SkipLanguageChoice() {
    state_->SystemSettings.update(
        [](core::Settings& s) { s.CommonInfo.ShowLangSelAtStart = false; });
  }

  void WriteSystemIni(const std::string& text) { home_.Write("System/system.ini", text); }

  // Stores a call record of `date` at 10:00:00 with the recording `wave`.
  void StoreCall(const std::string& date, const std::string& wave) {
    core::ACallLogInfo record;
    record.StartDate = date;
    record.StartTime = "10:00:00";
    record.WaveFilePath = wave;
    ASSERT_EQ(recorder_.CallLog().InsertCallLog(record), 0);
  }

  // Leaves the program as a confirmed exit does.
  static void Leave(MainWindow& window) {
    window.EndSession();
    ASSERT_TRUE(window.HasLeft());
  }

  core::testing::RecorderRig rig_{std::filesystem::path(KELVANE_SOURCE_DIR) / "resources"};
  core::testing::TempHome& home_ = rig_.home;
  core::CoreState* const state_ = rig_.state.get();
  core::testing::FakeDevice& device_ = *rig_.device;
  core::Recorder& recorder_ = *rig_.recorder;
  std::vector<std::string> journal_;
  bool language_choice_ = false;
};

// The named child of `root`; a test failure (and null) when there is none.
template <class T>
T* Find(QObject& root, const char* name) {
  T* found = root.findChild<T*>(QLatin1String(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// The built-in text of `id`.
inline QString Default(core::TextId id) {
  return ToQString(core::TextDefault(id));
}

// Runs `check` with each language file the program ships, named in the
// failures it reports.
inline void ForEachShippedLanguage(const std::function<void(const core::TLanguageFile&)>& check) {
  const std::filesystem::path lang =
      std::filesystem::path(KELVANE_SOURCE_DIR) / "resources" / "Lang";
  for (const char* file : {"English.ini", "简体中文.ini"}) {
    SCOPED_TRACE(file);
    core::TLanguageFile language;
    ASSERT_TRUE(language.SetFileName(lang / file));
    check(language);
  }
}

// Applies the section of `language` named after `form` and checks that every
// line of it names a component that then holds the line's value.
inline void ExpectSectionApplies(QWidget& form, const core::TLanguageFile& language) {
  const auto lines = language.FormSection(ToUtf8(form.objectName()));
  SCOPED_TRACE(form.objectName().toStdString());
  ASSERT_FALSE(lines.empty());
  TranslateForm(&form, language);
  for (const core::FormLine& line : lines) {
    QObject* component =
        line.component.empty() ? &form : form.findChild<QObject*>(ToQString(line.component));
    ASSERT_NE(component, nullptr) << line.component;
    EXPECT_EQ(GetProp(component, line.property), line.value) << line.component;
  }
}

// A message box's own caption: its title, which names the program after it.
inline QString Caption(const QWidget& box) {
  const QString suffix = QStringLiteral(" - Sorvic");
  EXPECT_TRUE(box.windowTitle().endsWith(suffix)) << box.windowTitle().toStdString();
  return box.windowTitle().chopped(
      box.windowTitle().endsWith(suffix) ? static_cast<qsizetype>(suffix.size()) : 0);
}

// The text a message or question dialog shows.
inline QString Shown(QDialog& dialog) {
  return Find<QLabel>(dialog, "RzLabelMsg")->text().trimmed();
}

// Runs `act` once `dialog` is showing (its modal loop runs the check).
inline void WhenShown(QWidget& dialog, std::function<void()> act) {
  auto* timer = new QTimer(&dialog);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, &dialog, [timer, &dialog, act = std::move(act)] {
    if (!dialog.isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act();
  });
  timer->start();
}

}  // namespace kelvane::desktop::testing
