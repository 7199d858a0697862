/*
 * Takes MainWindow through whole sessions on a recorder with a test device: start, page switching,
 * menus, settings from the ini file, the status bar and leaving. A test writes its settings first,
 * then builds the window, sets any page factories and calls show, which creates the pages and
 * starts the devices. journal_ keeps the order of page and web server calls, while device_ records
 * the calls made to the device. Sessions end in Leave, a confirmed exit or an allowed session end,
 * so that the recorder is released before the next window starts it.
 */
#include "main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <chrono>

#include "app_icon.h"
#include "common_dialogs.h"
#include "core/devices/device.h"
#include "core/devices/device_event_codes.h"
#include "core/recorder/recorder_thread.h"
#include "desktop_fixture.h"
#include "line_prop_form.h"
#include "log_list_model.h"
#include "qt_text.h"
#include "state_frame.h"

namespace kelvane::desktop::testing {
namespace {

using ::testing::ElementsAre;

// The recorder's start runs around the pages and its stop after them; its
// own order is the core's (tests/core/recorder_test.cpp).
TEST_F(DesktopTest, StartsDevicesBeforePagesAndStopsTheRecorderAfterThem) {
  // With automatic deletion on and also wanted at boot, the start makes a deletion run; its trace
  // is the LastDelDate checked below.
  WriteSystemIni("[AutoDelHisDataInfo]\nFuncVisible=1\nAutoDelEnable=1\nDelEnableAtBoot=1\n");
  auto window = MakeWindow();
  window->show();
  // Each page is created, initialised and shown before the next is created, and the web server
  // starts after the last one.
  EXPECT_THAT(journal_,
              ElementsAre("create page 5", "init 5", "show 5", "create page 7", "init 7", "show 7",
                          "create page 1", "init 1", "show 1", "create page 2", "init 2", "show 2",
                          "create page 3", "init 3", "show 3", "StartWebServer"));
  EXPECT_EQ(device_.calls_named("init_msgsrv").size(), 1u);
  EXPECT_FALSE(state_->SystemSettings.get()->AutoDelHisDataInfo.LastDelDate.empty());
  EXPECT_EQ(window->CurrentPage(), kPageLiveView);
  EXPECT_TRUE(window->findChild<QTimer*>(QStringLiteral("MainTimer"))->isActive());
  EXPECT_TRUE(window->findChild<QTimer*>(QStringLiteral("SecondTimer"))->isActive());
  // The timer ticks the recorder, whose engine hears the box.
  device_.push(core::kEvBoxConnected, 0);
  ASSERT_TRUE(QTest::qWaitFor([this] { return state_->CopyBoard(0)->Connected; }, kDeadlineMs));

  // Emptied so that the next check sees only what leaving adds.
  journal_.clear();
  Leave(*window);
  // The pages are released before the web server stops. Pages 5 and 7 leave no release entry.
  EXPECT_THAT(journal_, ElementsAre("release 2", "release 3", "release 1", "StopWebServer"));
  EXPECT_EQ(device_.calls_named("release").size(), 1u);
  EXPECT_EQ(device_.calls_named("release_msgsrv").size(), 1u);
  EXPECT_FALSE(window->findChild<QTimer*>(QStringLiteral("MainTimer"))->isActive());
  // The exit line is the engine's last log line, after the recordings are filed.
  EXPECT_EQ(window->LogList().lines().last().trimmed().section(QLatin1Char(' '), -1),
            QStringLiteral("退出程序"));
}

TEST_F(DesktopTest, StartLinesNameTheProgramAndTheDeviceCounts) {
  // Two boxes of 8 lines make the 16 channels; the start line has to report both numbers.
  device_.channels = 16;
  device_.board_names = {"127.0.0.1", "127.0.0.2"};
  device_.board_channels = {8, 8};
  auto window = MakeWindow({QStringLiteral("/opt/sorvic/sorvic")});
  window->show();
  const QStringList lines = window->LogList().lines();
  ASSERT_GE(lines.size(), 2);
  // The start writes the program line first and the device counts after it, so they are the last
  // two lines. The path is the first argument given to the window.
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

  // RequestExit does not return until the question is answered. The click is therefore queued
  // beforehand and runs in the event loop that the question keeps going.
  auto answer = [&window](const char* button) {
    QTimer::singleShot(0, window.get(), [&window, button] {
      window->Conf().findChild<QPushButton*>(QLatin1String(button))->click();
    });
    window->RequestExit();
  };
  answer("btnCancel");
  EXPECT_FALSE(window->HasLeft());
  // A cancelled exit must not have touched the device, or recording would stop in a program that
  // goes on running.
  EXPECT_TRUE(device_.calls_named("release").empty());
  answer("btnSure");
  EXPECT_TRUE(window->HasLeft());
  // One release in all: the cancelled attempt added none.
  EXPECT_EQ(device_.calls_named("release").size(), 1u);
}

TEST_F(DesktopTest, CtrlQAsksTheExitQuestionAndTheWindowWearsTheProgramsIcon) {
  auto window = MakeWindow();
  window->show();
  EXPECT_EQ(Find<QAction>(*window, "NodeExit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  window->activateWindow();
  // Shortcuts work only in an active window, so the key is not sent until the window has become
  // active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  bool asked = false;
  WhenShown(window->Conf(), [&window, &asked] {
    asked = true;
    Find<QPushButton>(window->Conf(), "btnCancel")->click();
  });
  QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&asked] { return asked; }, kDeadlineMs));
  EXPECT_FALSE(window->HasLeft());
  // Two images are equal only if their formats match as well, so both are brought to the same
  // format and just the pixels decide.
  const auto image = [](const QImage& i) { return i.convertToFormat(QImage::Format_ARGB32); };
  EXPECT_EQ(image(window->windowIcon().pixmap(QSize(48, 48)).toImage()), image(AppIconImage(48)));
  Leave(*window);
}

TEST_F(DesktopTest, SessionEndIsRefusedOnlyWhileProtectedAndNobodyIsLoggedIn) {
  struct Case {
    const char* ini;
    bool logged_in;
    bool allowed;
  };
  // The first row is the sole refusal: protection on, ClosePCWhenLogout off and nobody logged in.
  // Each later row lifts one of these, which is enough to let the session end.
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
    // device_ lives through all the cases and keeps counting, so each case compares with the count
    // from before its own window.
    const std::size_t releases = device_.calls_named("release").size();
    auto window = MakeWindow();
    window->show();
    EXPECT_EQ(window->QueryEndSession(), c.allowed);
    if (c.allowed) {
      // The window may leave only after QueryEndSession has returned its answer, hence the wait.
      ASSERT_TRUE(QTest::qWaitFor([&window] { return window->HasLeft(); }, kDeadlineMs));
      EXPECT_EQ(device_.calls_named("release").size(), releases + 1);
    } else {
      EXPECT_FALSE(window->HasLeft());
      // A refused session end leaves the recorder running; it is stopped here so that the next
      // case can start it afresh.
      Leave(*window);
    }
  }
}

TEST_F(DesktopTest, LogonSwitchHidesTheWindowSoonAfterStart) {
  auto window = MakeWindow({QStringLiteral("sorvic"), QStringLiteral("-logon")});
  window->show();
  // The switch does not stop the window from opening maximised; hiding follows a little later.
  EXPECT_TRUE(window->isMaximized());
  ASSERT_TRUE(QTest::qWaitFor([&window] { return window->isHidden() || window->isMinimized(); },
                              kDeadlineMs));
  Leave(*window);

  // The switch is compared with its case: in capitals it is ignored, and the timer for the delayed
  // hiding stays off.
  auto capitals = MakeWindow({QStringLiteral("sorvic"), QStringLiteral("-LOGON")});
  capitals->show();
  EXPECT_FALSE(capitals->findChild<QTimer*>(QStringLiteral("ExtraTimer"))->isActive());
  Leave(*capitals);
}

// isVisibleTo tells whether the button would show if the window did, so the answer holds even
// while the window itself is hidden.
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
  // Besides hiding buttons, the start clears settings in memory. In the second row WebFuncEnable=0
  // turns RunEnable off although the file says 1. The last two rows differ in AppFuncType and in
  // [MsgServer]: type 1 clears the local account, the message server and the device options, while
  // type 0 keeps what the file sets.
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
    // Taken after show, because the start is what changes the settings read from the file.
    const auto settings = state_->SystemSettings.get();
    EXPECT_EQ(settings->WebAccessInfo.RunEnable, c.web_run);
    // Where protection stays on, nobody has logged in yet, so the search button is locked and the
    // login button is there.
    EXPECT_EQ(settings->LocalAccount.Enable, c.local_account);
    // Protection cleared at start leaves no window locked without a way to log in.
    EXPECT_EQ(window->findChild<QToolButton*>(QStringLiteral("btnSearch"))->isEnabled(),
              !c.local_account);
    EXPECT_EQ(ButtonShown(*window, "btnLogInOut"), c.local_account);
    EXPECT_EQ(settings->MsgServer.RunEnable, c.msg_server);
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("N7"))->isVisible(), c.lines_record);
    // Only the last two rows write these options, so only they check them. lines_record serves as
    // the expected value: true for type 0, false for type 1.
    if (std::string_view(c.ini).find("SendToDevice") != std::string_view::npos) {
      // The single-function program leaves these device options off.
      EXPECT_EQ(settings->SessionIDInfo.SendToDevice, c.lines_record);
      EXPECT_EQ(settings->CommonInfo.ForbidDevWebOnConn, c.lines_record);
      EXPECT_EQ(settings->DtmfInfo.LimitMaxLen, c.lines_record);
    }
    for (int i = 0; i < state_->ChannelTable.ChannelCount.load(); ++i) {
      const auto ch = state_->CopyChannel(i);
      // Turning recording off also puts the line's start mode back to manual, whatever it was
      // before.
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
    auto window = MakeWindow();
    // The window is the parent: it deletes the form, and its findChild reaches the form's fields.
    new LinePropForm(recorder_, window.get());
    // This has to come before show, when the pages are created; it puts the real live view in
    // place of the fixture's page.
    window->SetPageFactory(kPageLiveView, [&](QWidget* parent) -> MainPage* {
      return new TStateFrame(recorder_, parent);
    });
    window->show();
    const bool shown = type == 0;
    // isHidden is true only for a widget that was itself hidden. isVisible would also be false
    // just because the form around it is not open.
    for (const char* name : {"labelAuthCode", "editAuthCode", "btnEnableDev", "btnDisableDev"})
      EXPECT_EQ(!window->findChild<QWidget*>(QLatin1String(name))->isHidden(), shown) << name;
    for (const char* name : {"NodeFenGe", "NodeDevPro"})
      EXPECT_EQ(window->findChild<QAction*>(QLatin1String(name))->isVisible(), shown) << name;
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("lvBoards"))->contextMenuPolicy(),
              shown ? Qt::CustomContextMenu : Qt::NoContextMenu);
    Leave(*window);
  }
}

TEST_F(DesktopTest, PagesWithoutAFactoryHaveNoButtonAndMenuItemsNeedAHandler) {
  // Built without MakeWindow, so no page has a factory and the start has no page to show.
  MainWindow window(recorder_, {QStringLiteral("sorvic")});
  SkipLanguageChoice();
  window.show();
  for (const char* name : {"btnDevState", "btnSearch", "btnSimpleStat", "btnUsers", "btnPhoneBook",
                           "btnAgent", "btnStatistic", "btnQCTests"})
    EXPECT_FALSE(ButtonShown(window, name)) << name;
  // -1 means that no page is current. The device is started all the same.
  EXPECT_EQ(window.CurrentPage(), -1);
  EXPECT_EQ(device_.calls_named("init").size(), 1u);

  QAction* backup = window.findChild<QAction*>(QStringLiteral("NodeBackup"));
  EXPECT_FALSE(backup->isVisible());
  EXPECT_FALSE(ButtonShown(window, "btnBackup"));
  int backups = 0;
  // One handler serves the menu item and the button of the same name, and setting it is what makes
  // the item appear; clicking and triggering therefore count two calls.
  window.SetMenuHandler(QStringLiteral("NodeBackup"), [&backups] { ++backups; });
  EXPECT_TRUE(backup->isVisible());
  window.findChild<QToolButton*>(QStringLiteral("btnBackup"))->click();
  backup->trigger();
  EXPECT_EQ(backups, 2);
  // The exit item is visible although this test gave it no handler.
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

  // The first window still exists here, so the new one can't be taking over its widgets; it has to
  // find the choice in what the program has stored.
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
  // This button's page is already current after the start, so the click must not reach the page
  // again.
  window->findChild<QToolButton*>(QStringLiteral("btnDevState"))->click();
  EXPECT_TRUE(journal_.empty());
  window->findChild<QToolButton*>(QStringLiteral("btnSearch"))->click();
  // The page was created and initialised at the start; switching to it only shows it. The menu's
  // check marks and the button follow.
  EXPECT_THAT(journal_, ElementsAre("show 2"));
  EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("actCallFlow"))->isChecked());
  EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("actDevState"))->isChecked());
  EXPECT_TRUE(window->findChild<QToolButton*>(QStringLiteral("btnSearch"))->isChecked());
  Leave(*window);
}

// The submenu is one choice of column and one of direction, shown as radio
// items; it sorts the search page and shows the order that page sorts by.
TEST_F(DesktopTest, SortSubmenuSortsTheSearchPage) {
  // get hands out the shared settings, so a copy is changed and then published. That happens
  // before the window is built, so that the submenu lists these two columns.
  core::AProgramColumnsInfo columns = *state_->CallColumnSet.get();
  columns.ShownCount = 2;
  columns.Shown[0].Header = "Channel";
  columns.Shown[1].Header = "Date";
  state_->CallColumnSet.publish(columns);
  auto window = MakeWindow();
  window->show();
  QMenu* menu = window->findChild<QMenu*>(QStringLiteral("NodeSortColumn"));
  ASSERT_TRUE(menu->menuAction()->isVisible());
  const QList<QAction*> items = menu->actions();
  // Two columns, a separator and two directions make five. Items 0 and 1 are the columns, 3 is up
  // and 4 is down; the separator at 2 is skipped below.
  ASSERT_EQ(items.size(), 5);
  for (int i : {0, 1, 3, 4}) {
    ASSERT_NE(items[i]->actionGroup(), nullptr) << i;
    EXPECT_TRUE(items[i]->actionGroup()->isExclusive()) << i;
  }
  const auto checked = [&items] {
    std::vector<int> out;
    for (int i = 0; i < items.size(); ++i)
      if (items[i]->isChecked()) out.push_back(i);
    return out;
  };
  // At first only the direction is checked, as no column has been chosen yet.
  EXPECT_THAT(checked(), ElementsAre(3));
  journal_.clear();
  items[1]->trigger();
  items[1]->trigger();  // already checked: nothing
  items[4]->trigger();
  items[4]->trigger();
  // Item 1 sorts by column 1 in the direction already checked, and item 4 then turns that column
  // around. Each repeated trigger adds nothing.
  EXPECT_THAT(journal_, ElementsAre("sort 1 up", "sort 1 down"));
  EXPECT_THAT(checked(), ElementsAre(1, 4));

  // The search page sorted by a header: the submenu says so.
  window->CheckSortMenu(0, true);
  // true means ascending, so column 0 goes with item 3.
  EXPECT_THAT(checked(), ElementsAre(0, 3));
  journal_.clear();
  // A new direction applies to the column the search page reported, 0, and not to column 1, the
  // last one picked in the menu.
  items[4]->trigger();
  EXPECT_THAT(journal_, ElementsAre("sort 0 down"));
  EXPECT_THAT(checked(), ElementsAre(0, 4));
  Leave(*window);
}

// Before the recorder first looked at the disks, nothing is known about
// the space: the status bar raises no alarm.
TEST_F(DesktopTest, NoSpaceAlarmBeforeTheFirstDiskCheck) {
  // The thread ticks every 50 ms, but its one-hour period keeps the disk check from coming by
  // itself during the test. It is declared before the window, which holds a pointer to it, and so
  // outlives it.
  core::RecorderThread thread(recorder_, {std::chrono::milliseconds(50), std::chrono::hours(1)});
  MainWindow window(recorder_, {QStringLiteral("sorvic")}, nullptr, &thread);
  SkipLanguageChoice();
  window.show();
  ASSERT_TRUE(thread.Running());
  QLabel* path = window.findChild<QLabel*>(QStringLiteral("statusCurRecPath"));
  // This updates the window only; the recorder has not looked at the disks, so the pane stays
  // empty instead of showing the lack-of-space text.
  window.SecondTimerTick();
  EXPECT_EQ(path->text(), QString());
  // The first check found room.
  thread.Post([this] { recorder_.SecondTick(); });
  // Post hands the check to the recorder's thread, so its result is waited for before the window
  // is ticked again.
  ASSERT_TRUE(QTest::qWaitFor([this] { return recorder_.RecordDir().has_value(); }, kDeadlineMs));
  window.SecondTimerTick();
  EXPECT_EQ(path->text(),
            QStringLiteral("录音路径:  ") + ToQString((home_.path() / "Data").string()));
  Leave(window);
}

TEST_F(DesktopTest, SecondTimerShowsSpaceAndFolder) {
  WriteSystemIni("[LackSpaceInfo]\nMinDiskSpace=50\n");
  auto window = MakeWindow();
  window->show();
  // The space kept back is subtracted before display: 1074 MB free less the 50 MB of MinDiskSpace
  // leaves 1024 MB, shown as 1.00 GB.
  rig_.free_mb[home_.path().string()] = 1074;
  window->SecondTimerTick();
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("statusFreeRecSpaceSize"))->text(),
            QStringLiteral("可录磁盘空间:  1.00 GB"));
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("statusCurRecPath"))->text(),
            QStringLiteral("录音路径:  ") + ToQString((home_.path() / "Data").string()));
  rig_.free_mb[home_.path().string()] = std::nullopt;  // unknown: the space pane stays
  window->SecondTimerTick();
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("statusFreeRecSpaceSize"))->text(),
            QStringLiteral("可录磁盘空间:  1.00 GB"));
  // The two panes part here: the size keeps its last figure, while the folder gives way to the
  // warning.
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("statusCurRecPath"))->text(),
            QStringLiteral("剩余空间不足，请清理磁盘或修改录音路径"));
  Leave(*window);
}

TEST_F(DesktopTest, ScreenshotInEnglish) {
  WriteSystemIni("[CommonInfo]\nLangName=English\n");
  TStateFrame* frame = nullptr;
  auto window = MakeWindow();
  // The factory runs during show and hands the page out through frame, which is null until then.
  window->SetPageFactory(kPageLiveView, [&](QWidget* parent) -> MainPage* {
    frame = new TStateFrame(recorder_, parent);
    return frame;
  });
  window->resize(1000, 680);
  window->show();
  window->SecondTimerTick();
  // A box with a ringing line, a recording and an idle line.
  const core::DateTime now = rig_.clock.now();
  const int channels = state_->ChannelTable.ChannelCount.load();
  state_->UpdateBoard(0, [channels](core::ABoardInfo& b) {
    b.Name = "127.0.0.1";
    b.ChanCount = channels;
    b.Connected = true;
  });
  // Every line starts out idle and on the hook. The first two are changed afterwards, so the rest
  // stay as idle examples.
  for (int c = 0; c < channels; ++c) {
    state_->UpdateChannel(c, [&](core::AChanInfo& ch) {
      ch.Opened = true;
      ch.ChanType = core::kChanTypeRecording;
      ch.BoardConnected = true;
      ch.DisplayName = "Line " + std::to_string(c + 1);
      ch.LinePro.LineName = ch.DisplayName;
      ch.LineState = core::line_state::kOnHook;
    });
  }
  state_->UpdateChannel(0, [&](core::AChanInfo& ch) {
    ch.Rings = 2;
    ch.Incoming = true;
    ch.CallerID = "5551234";
  });
  // Recording starts two seconds after the handset is lifted, 83 against 85 seconds ago, so the
  // two times can be told apart in the picture.
  state_->UpdateChannel(1, [&](core::AChanInfo& ch) {
    ch.LineState = core::line_state::kOffHook;
    ch.RecState = core::rec_state::kRecording;
    ch.OffHookTime = now - std::chrono::seconds(85);
    ch.RecStartTime = now - std::chrono::seconds(83);
    ch.Dialled = "800123";
  });
  ASSERT_NE(frame, nullptr);
  // The state was changed behind the page's back, so the page is told to read it again.
  frame->RefreshStates();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Telephone Recording System"));
  state_->logs.LogMessage("Box 1 (127.0.0.1) logged in", core::kLogInformation);
  // Layouts settle in the event loop once the panes and buttons have changed.
  QLabel* pane = window->findChild<QLabel*>(QStringLiteral("statusFreeRecSpaceSize"));
  // Until the pane is as wide as its size hint, its text would be cut off in the picture.
  ASSERT_TRUE(
      QTest::qWaitFor([pane] { return pane->width() >= pane->sizeHint().width(); }, kDeadlineMs));
  QApplication::processEvents();
  const QPixmap shot = window->grab();
  ASSERT_FALSE(shot.isNull());
  // Creates missing parent folders too; save does not make them and would fail.
  QDir().mkpath(QStringLiteral(KELVANE_SCREENSHOT_DIR));
  EXPECT_TRUE(shot.save(QStringLiteral(KELVANE_SCREENSHOT_DIR "/main_window_en.png")));
  Leave(*window);
}

}  // namespace
}  // namespace kelvane::desktop::testing
