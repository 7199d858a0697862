#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "common_dialogs.h"
#include "core/devices/device.h"
#include "desktop_fixture.h"
#include "line_prop_form.h"
#include "live_device_fake.h"
#include "log_list_model.h"
#include "state_frame.h"

namespace kelvane::desktop::testing {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> From(const std::vector<std::string>& journal, const std::string& first) {
  const auto it = std::find(journal.begin(), journal.end(), first);
  return std::vector<std::string>(it, journal.end());
}

TEST_F(DesktopTest, StartsDevicesBeforePagesAndStopsTheWebServerBeforeTheEngine) {
  WriteSystemIni("[AutoDelHisDataInfo]\nFuncVisible=1\nAutoDelEnable=1\nDelEnableAtBoot=1\n");
  auto window = MakeWindow();
  window->show();
  EXPECT_THAT(journal_, ElementsAre("InitDevices", "create page 5", "init 5", "show 5",
                                    "create page 7", "init 7", "show 7", "create page 1", "init 1",
                                    "show 1", "create page 2", "init 2", "show 2", "create page 3",
                                    "init 3", "show 3", "StartWebServer", "SetUpMessageServer",
                                    "StartMessageServers", "AutoDeleteHistory at boot"));
  EXPECT_EQ(window->CurrentPage(), kPageLiveView);
  EXPECT_TRUE(window->findChild<QTimer*>(QStringLiteral("MainTimer"))->isActive());
  EXPECT_TRUE(window->findChild<QTimer*>(QStringLiteral("SecondTimer"))->isActive());
  ASSERT_TRUE(QTest::qWaitFor([this] { return polls_ > 0; }, kDeadlineMs));

  journal_.clear();
  Leave(*window);
  EXPECT_THAT(journal_, ElementsAre("release 2", "release 3", "release 1", "StopWebServer",
                                    "StopAllRecordings", "ReleaseDevices", "StopMessageServers"));
  EXPECT_FALSE(window->findChild<QTimer*>(QStringLiteral("MainTimer"))->isActive());
  // The exit line is the engine's last log line, after the recordings are filed.
  EXPECT_EQ(window->LogList().lines().last().trimmed().section(QLatin1Char(' '), -1),
            QStringLiteral("退出程序"));
}

TEST_F(DesktopTest, StartLinesNameTheProgramAndTheDeviceCounts) {
  channels_ = 16;
  boards_ = 2;
  auto window = MakeWindow({QStringLiteral("/opt/sorvic/sorvic")});
  window->show();
  const QStringList lines = window->LogList().lines();
  ASSERT_GE(lines.size(), 2);
  EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral("启动程序 /opt/sorvic/sorvic")));
  EXPECT_TRUE(lines.last().endsWith(QStringLiteral("配置的设备数为 2, 总通道数为 16")));
  Leave(*window);
}

TEST_F(DesktopTest, ClosingHidesTheWindowAndOnlyAConfirmedExitLeaves) {
  auto window = MakeWindow();
  window->show();
  window->close();
  EXPECT_FALSE(window->HasLeft());
  // Without a tray the window is minimised instead of hidden.
  EXPECT_TRUE(window->isHidden() || window->isMinimized());

  auto answer = [&window](const char* button) {
    QTimer::singleShot(0, window.get(), [&window, button] {
      window->Conf().findChild<QPushButton*>(QLatin1String(button))->click();
    });
    window->RequestExit();
  };
  answer("btnCancel");
  EXPECT_FALSE(window->HasLeft());
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "ReleaseDevices"), 0);
  answer("btnSure");
  EXPECT_TRUE(window->HasLeft());
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "ReleaseDevices"), 1);
}

TEST_F(DesktopTest, SessionEndIsRefusedOnlyWhileProtectedAndNobodyIsLoggedIn) {
  struct Case {
    const char* ini;
    bool logged_in;
    bool allowed;
  };
  const Case cases[] = {
      {"[LocalAccount]\nEnable=1\nClosePCWhenLogout=0\n", false, false},
      {"[LocalAccount]\nEnable=1\nClosePCWhenLogout=1\n", false, true},
      {"[LocalAccount]\nEnable=1\nClosePCWhenLogout=0\n", true, true},
      {"[LocalAccount]\nEnable=0\n", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    WriteSystemIni(c.ini);
    state_->LocalLoggedIn = c.logged_in;
    journal_.clear();
    auto window = MakeWindow();
    window->show();
    EXPECT_EQ(window->QueryEndSession(), c.allowed);
    if (c.allowed) {
      ASSERT_TRUE(QTest::qWaitFor([&window] { return window->HasLeft(); }, kDeadlineMs));
      EXPECT_EQ(From(journal_, "StopAllRecordings").size(), 3u);
    } else {
      EXPECT_FALSE(window->HasLeft());
      Leave(*window);
    }
  }
}

TEST_F(DesktopTest, LogonSwitchHidesTheWindowSoonAfterStart) {
  auto window = MakeWindow({QStringLiteral("sorvic"), QStringLiteral("-logon")});
  window->show();
  EXPECT_TRUE(window->isMaximized());
  ASSERT_TRUE(QTest::qWaitFor([&window] { return window->isHidden() || window->isMinimized(); },
                              kDeadlineMs));
  Leave(*window);

  auto capitals = MakeWindow({QStringLiteral("sorvic"), QStringLiteral("-LOGON")});
  capitals->show();
  EXPECT_FALSE(capitals->findChild<QTimer*>(QStringLiteral("ExtraTimer"))->isActive());
  Leave(*capitals);
}

bool ButtonShown(MainWindow& window, const char* name) {
  return window.findChild<QToolButton*>(QLatin1String(name))->isVisibleTo(&window);
}

TEST_F(DesktopTest, FeatureSwitches) {
  struct Case {
    const char* ini;
    bool users_button;
    bool phone_book_button;
    bool web_run;
    bool local_account;
    bool msg_server;
    bool lines_record;
  };
  const Case cases[] = {
      {"[WebAccessInfo]\nRunEnable=1\n[MsgServer]\nRunEnable=1\n", true, false, true, false, true,
       true},
      {"[FuncControl]\nWebFuncEnable=0\n[WebAccessInfo]\nRunEnable=1\n", false, false, false, false,
       false, true},
      {"[FuncControl]\nPhoneBookEnable=1\n", true, true, false, false, false, true},
      {"[CommonInfo]\nAppFuncType=1\nForbidDevWebOnConn=1\n[LocalAccount]\nEnable=1\n[MsgServer]\n"
       "RunEnable=1\n[SessionIDInfo]\nSendToDevice=1\n[DtmfInfo]\nLimitMaxLen=1\n",
       true, false, false, false, false, false},
      {"[CommonInfo]\nAppFuncType=0\nForbidDevWebOnConn=1\n[LocalAccount]\nEnable=1\n"
       "[SessionIDInfo]\nSendToDevice=1\n[DtmfInfo]\nLimitMaxLen=1\n",
       true, false, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    WriteSystemIni(c.ini);
    auto window = MakeWindow();
    window->show();
    EXPECT_EQ(ButtonShown(*window, "btnUsers"), c.users_button);
    EXPECT_EQ(ButtonShown(*window, "btnPhoneBook"), c.phone_book_button);
    EXPECT_TRUE(ButtonShown(*window, "btnSearch"));
    EXPECT_TRUE(ButtonShown(*window, "btnSimpleStat"));
    EXPECT_FALSE(ButtonShown(*window, "btnAgent"));
    EXPECT_FALSE(ButtonShown(*window, "btnStatistic"));
    EXPECT_FALSE(ButtonShown(*window, "btnQCTests"));
    const auto settings = state_->SystemSettings.get();
    EXPECT_EQ(settings->WebAccessInfo.RunEnable, c.web_run);
    EXPECT_EQ(settings->LocalAccount.Enable, c.local_account);
    EXPECT_EQ(settings->MsgServer.RunEnable, c.msg_server);
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("N7"))->isVisible(), c.lines_record);
    if (std::string_view(c.ini).find("SendToDevice") != std::string_view::npos) {
      // The single-function program leaves these device options off.
      EXPECT_EQ(settings->SessionIDInfo.SendToDevice, c.lines_record);
      EXPECT_EQ(settings->CommonInfo.ForbidDevWebOnConn, c.lines_record);
      EXPECT_EQ(settings->DtmfInfo.LimitMaxLen, c.lines_record);
    }
    for (int i = 0; i < channels_; ++i) {
      const auto ch = state_->CopyChannel(i);
      EXPECT_EQ(ch->LinePro.RecordEnable, c.lines_record);
      if (!c.lines_record) {
        EXPECT_EQ(ch->StartMode, core::start_mode::kManual);
      }
    }
    Leave(*window);
  }
}

// The single-function program has no client codes and leaves the boxes'
// pause and properties alone.
TEST_F(DesktopTest, SingleFunctionProgramHidesTheLineCodeAndTheBoxControls) {
  for (const int type : {0, 1}) {
    SCOPED_TRACE(type);
    WriteSystemIni("[CommonInfo]\nAppFuncType=" + std::to_string(type) + "\n");
    FakeLiveDevice live;
    auto window = MakeWindow();
    new LinePropForm(*wiring_, window.get());
    window->SetPageFactory(kPageLiveView, [&](QWidget* parent) -> MainPage* {
      return new TStateFrame(*state_, wiring_->Context(), live, parent);
    });
    window->show();
    const bool shown = type == 0;
    for (const char* name : {"labelAuthCode", "editAuthCode", "btnEnableDev", "btnDisableDev"})
      EXPECT_EQ(!window->findChild<QWidget*>(QLatin1String(name))->isHidden(), shown) << name;
    for (const char* name : {"NodeFenGe", "NodeDevPro"})
      EXPECT_EQ(window->findChild<QAction*>(QLatin1String(name))->isVisible(), shown) << name;
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("lvBoards"))->contextMenuPolicy(),
              shown ? Qt::CustomContextMenu : Qt::NoContextMenu);
    Leave(*window);
  }
}

TEST_F(DesktopTest, PagesWithoutTheirPartHaveNoButtonAndMenuItemsNeedAHandler) {
  MainWindow window(*wiring_, {QStringLiteral("sorvic")});
  SkipLanguageChoice();
  window.show();
  for (const char* name : {"btnDevState", "btnSearch", "btnSimpleStat", "btnUsers", "btnPhoneBook",
                           "btnAgent", "btnStatistic", "btnQCTests"})
    EXPECT_FALSE(ButtonShown(window, name)) << name;
  EXPECT_EQ(window.CurrentPage(), -1);
  EXPECT_THAT(journal_, ::testing::Contains("InitDevices"));

  QAction* backup = window.findChild<QAction*>(QStringLiteral("NodeBackup"));
  EXPECT_FALSE(backup->isVisible());
  EXPECT_FALSE(ButtonShown(window, "btnBackup"));
  int backups = 0;
  window.SetMenuHandler(QStringLiteral("NodeBackup"), [&backups] { ++backups; });
  EXPECT_TRUE(backup->isVisible());
  window.findChild<QToolButton*>(QStringLiteral("btnBackup"))->click();
  backup->trigger();
  EXPECT_EQ(backups, 2);
  EXPECT_TRUE(window.findChild<QAction*>(QStringLiteral("NodeExit"))->isVisible());
  Leave(window);
}

TEST_F(DesktopTest, HidingTheLogPanelIsRememberedForTheNextStart) {
  auto window = MakeWindow();
  window->show();
  QWidget* panel = window->findChild<QWidget*>(QStringLiteral("panelLog"));
  EXPECT_TRUE(panel->isVisibleTo(window.get()));
  window->findChild<QAction*>(QStringLiteral("NodeLogPanel"))->trigger();
  EXPECT_FALSE(panel->isVisibleTo(window.get()));
  Leave(*window);

  auto next = MakeWindow();
  next->show();
  EXPECT_FALSE(next->findChild<QWidget*>(QStringLiteral("panelLog"))->isVisibleTo(next.get()));
  EXPECT_FALSE(next->findChild<QAction*>(QStringLiteral("NodeLogPanel"))->isChecked());
  Leave(*next);
}

TEST_F(DesktopTest, ShowingTheShownPageAgainDoesNothing) {
  auto window = MakeWindow();
  window->show();
  journal_.clear();
  window->findChild<QToolButton*>(QStringLiteral("btnDevState"))->click();
  EXPECT_TRUE(journal_.empty());
  window->findChild<QToolButton*>(QStringLiteral("btnSearch"))->click();
  EXPECT_THAT(journal_, ElementsAre("show 2"));
  EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("actCallFlow"))->isChecked());
  EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("actDevState"))->isChecked());
  EXPECT_TRUE(window->findChild<QToolButton*>(QStringLiteral("btnSearch"))->isChecked());
  Leave(*window);
}

TEST_F(DesktopTest, SortSubmenuSortsTheSearchPage) {
  wiring_->hooks.ShownCallColumnHeaders = [] {
    return std::vector<std::string>{"Channel", "Date"};
  };
  auto window = MakeWindow();
  window->show();
  QMenu* menu = window->findChild<QMenu*>(QStringLiteral("NodeSortColumn"));
  ASSERT_TRUE(menu->menuAction()->isVisible());
  const QList<QAction*> items = menu->actions();
  ASSERT_EQ(items.size(), 5);
  EXPECT_TRUE(items[3]->isChecked());
  journal_.clear();
  items[1]->trigger();
  items[1]->trigger();  // already checked: nothing
  items[4]->trigger();
  items[4]->trigger();
  EXPECT_THAT(journal_, ElementsAre("sort 1 up", "sort 1 down"));
  EXPECT_TRUE(items[1]->isChecked());
  EXPECT_FALSE(items[3]->isChecked());
  Leave(*window);
}

TEST_F(DesktopTest, AlarmSoundsEveryTwoSecondsWhileTheWaveLibraryIsIdle) {
  home_.Write("Voc/alert_recspace_full.wav", "RIFF");
  home_.Write("Voc/alert_dev_disconn.wav", "RIFF");
  WriteSystemIni("[AlarmInfo]\nDisconnAlarmEnable=1\nByBuzzle=1\n");
  auto window = MakeWindow();
  window->show();
  window->findChild<QTimer*>(QStringLiteral("MainTimer"))->stop();
  state_->FreeRecordSpaceMB = 10;
  for (int i = 0; i < 40; ++i)
    window->MainTimerTick();
  // The box is down (never logged in): its sound wins over the low space.
  EXPECT_THAT(played_, ElementsAre("alert_dev_disconn.wav"));
  window->SetBoardConnected(0, true);
  playing_ = true;
  for (int i = 0; i < 40; ++i)
    window->MainTimerTick();
  EXPECT_EQ(played_.size(), 1u);
  playing_ = false;
  for (int i = 0; i < 40; ++i)
    window->MainTimerTick();
  EXPECT_THAT(played_, ElementsAre("alert_dev_disconn.wav", "alert_recspace_full.wav"));
  EXPECT_EQ(beeps_, 0);
  Leave(*window);
}

TEST_F(DesktopTest, SecondTimerShowsSpaceAndFolder) {
  auto window = MakeWindow();
  window->show();
  free_mb_ = 1024;
  window->SecondTimerTick();
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("statusFreeRecSpaceSize"))->text(),
            QStringLiteral("可录磁盘空间:  1.00 GB"));
  EXPECT_EQ(state_->FreeRecordSpaceMB.load(), 1024);
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("statusCurRecPath"))->text(),
            QStringLiteral("录音路径:  /rec/one"));
  wiring_->hooks.SelectRecordDir = [] { return std::string(); };
  free_mb_.reset();  // unknown space changes nothing
  window->SecondTimerTick();
  EXPECT_EQ(state_->FreeRecordSpaceMB.load(), 1024);
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("statusCurRecPath"))->text(),
            QStringLiteral("剩余空间不足，请清理磁盘或修改录音路径"));
  Leave(*window);
}

TEST_F(DesktopTest, ScreenshotInEnglish) {
  WriteSystemIni("[CommonInfo]\nLangName=English\n");
  FakeLiveDevice live;
  TStateFrame* frame = nullptr;
  auto window = MakeWindow();
  window->SetPageFactory(kPageLiveView, [&](QWidget* parent) -> MainPage* {
    frame = new TStateFrame(*state_, wiring_->Context(), live, parent);
    return frame;
  });
  window->resize(1000, 680);
  window->show();
  window->SecondTimerTick();
  // A box with a ringing line, a recording and an idle line.
  const core::DateTime now = platform::system_clock().now();
  state_->UpdateBoard(0, [this](core::ABoardInfo& b) {
    b.Name = "127.0.0.1";
    b.ChanCount = channels_;
    b.Connected = true;
  });
  for (int c = 0; c < channels_; ++c) {
    state_->UpdateChannel(c, [&](core::AChanInfo& ch) {
      ch.Opened = true;
      ch.ChanType = core::kChanTypeRecording;
      ch.BoardConnected = true;
      ch.DisplayName = "Line " + std::to_string(c + 1);
      ch.LinePro.LineName = ch.DisplayName;
      ch.LineState = core::kLineOnHook;
    });
  }
  state_->UpdateChannel(0, [&](core::AChanInfo& ch) {
    ch.Rings = 2;
    ch.Incoming = true;
    ch.CallerID = "5551234";
  });
  state_->UpdateChannel(1, [&](core::AChanInfo& ch) {
    ch.LineState = core::kLineOffHook;
    ch.RecState = core::kRecStateRecording;
    ch.OffHookTime = now - std::chrono::seconds(85);
    ch.RecStartTime = now - std::chrono::seconds(83);
    ch.Dialled = "800123";
  });
  ASSERT_NE(frame, nullptr);
  frame->RefreshStates();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Telephone Recording System"));
  state_->logs.LogMessage("Box 1 (127.0.0.1) logged in", core::kLogInformation);
  // Layouts settle in the event loop once the panes and buttons have changed.
  QLabel* pane = window->findChild<QLabel*>(QStringLiteral("statusFreeRecSpaceSize"));
  ASSERT_TRUE(
      QTest::qWaitFor([pane] { return pane->width() >= pane->sizeHint().width(); }, kDeadlineMs));
  QApplication::processEvents();
  const QPixmap shot = window->grab();
  ASSERT_FALSE(shot.isNull());
  QDir().mkpath(QStringLiteral(KELVANE_SCREENSHOT_DIR));
  EXPECT_TRUE(shot.save(QStringLiteral(KELVANE_SCREENSHOT_DIR "/main_window_en.png")));
  Leave(*window);
}

}  // namespace
}  // namespace kelvane::desktop::testing
