#pragma once

#include <QStringList>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/state/core_state.h"
#include "engine_wiring.h"
#include "main_window.h"
#include "platform/clock.h"
#include "platform/secrets.h"

namespace kelvane::desktop::testing {

inline constexpr int kDeadlineMs = 5000;

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvane-desktop-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

  void Write(const std::filesystem::path& relative, const std::string& text) const {
    std::filesystem::create_directories((path_ / relative).parent_path());
    std::ofstream(path_ / relative, std::ios::binary) << text;
  }

 private:
  std::filesystem::path path_;
};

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

 private:
  std::vector<std::string>& journal_;
  std::string name_;
};

// The core on a temporary home folder, the language files of the source
// tree, and hooks that write what they are asked into a journal instead of
// reaching the libraries.
class DesktopTest : public ::testing::Test {
 protected:
  DesktopTest() {
    std::filesystem::copy(std::filesystem::path(KELVANE_SOURCE_DIR) / "resources", home_.path(),
                          std::filesystem::copy_options::recursive);
    state_ = std::make_unique<core::CoreState>(home_.path(), secrets_, platform::system_clock());
    EXPECT_FALSE(state_->InitGlobals());
    wiring_ = std::make_unique<EngineWiring>(*state_, secrets_);
    FakeHooks();
  }

  void FakeHooks() {
    EngineHooks& h = wiring_->hooks;
    auto note = [this](std::string what) { return [this, what] { journal_.push_back(what); }; };
    h.InitDevices = [this] {
      journal_.push_back("InitDevices");
      state_->ChannelTable.ChannelCount = channels_;
      state_->BoardTable.BoardCount = boards_;
      for (int i = 0; i < channels_; ++i)
        state_->UpdateChannel(i, [](core::AChanInfo& ch) { ch = core::AChanInfo{}; });
      for (int b = 0; b < boards_; ++b)
        state_->UpdateBoard(b, [](core::ABoardInfo& board) { board = core::ABoardInfo{}; });
    };
    h.SetUpMessageServer = note("SetUpMessageServer");
    h.StartMessageServers = note("StartMessageServers");
    h.StartWebServer = note("StartWebServer");
    h.StopWebServer = note("StopWebServer");
    h.AutoDeleteHistory = [this](bool at_boot) {
      if (at_boot) journal_.push_back("AutoDeleteHistory at boot");
    };
    h.EnginePoll = [this] { ++polls_; };
    h.PlayState = [this] { return playing_ ? 1 : 0; };
    h.PlayFile = [this](const std::string& path) {
      played_.push_back(std::filesystem::path(path).filename().string());
      return 0;
    };
    h.Beep = [this] { ++beeps_; };
    h.GetFreeRecordSpaceMB = [this] { return free_mb_; };
    h.SelectRecordDir = [] { return std::string("/rec/one"); };
    h.BoardSerial = [](int) { return std::optional<std::string>(); };
    h.StopAllRecordings = note("StopAllRecordings");
    h.ReleaseDevices = note("ReleaseDevices");
    h.StopMessageServers = note("StopMessageServers");
  }

  std::unique_ptr<MainWindow> MakeWindow(QStringList args = {QStringLiteral("sorvic")}) {
    auto window = std::make_unique<MainWindow>(*wiring_, std::move(args));
    if (!language_choice_) SkipLanguageChoice();
    for (int page = 1; page <= kPageCount; ++page) {
      window->SetPageFactory(page, [this, page](QWidget* parent) -> MainPage* {
        journal_.push_back("create page " + std::to_string(page));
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

  // Leaves the program as a confirmed exit does.
  static void Leave(MainWindow& window) {
    window.EndSession();
    ASSERT_TRUE(window.HasLeft());
  }

  TempFolder home_;
  platform::SecretBox secrets_{home_.path() / "secret.key"};
  std::unique_ptr<core::CoreState> state_;
  std::unique_ptr<EngineWiring> wiring_;
  std::vector<std::string> journal_;
  int channels_ = 4;
  int boards_ = 1;
  int polls_ = 0;
  int beeps_ = 0;
  bool playing_ = false;
  bool language_choice_ = false;
  std::optional<int> free_mb_ = 5000;
  std::vector<std::string> played_;
};

}  // namespace kelvane::desktop::testing
