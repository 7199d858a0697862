/*
 * Checks the local login: which items of the main window are usable in each login state, and how
 * passwords are set, checked, stored and erased. The cases drive the real window by clicking its
 * buttons and triggering its menu items. Since a dialog holds up the call that opens it, its
 * answer is always prepared first and runs once the dialog shows. Results are read from three
 * places: the items' enabled state, the shared login state in state_, and the LocalAccount section
 * of the system ini.
 */
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

#include "common_dialogs.h"
#include "core/access/local_rights.h"
#include "desktop_fixture.h"
#include "input_pass_form.h"
#include "platform/ini_file.h"
#include "platform/secrets.h"

namespace kelvane::desktop::testing {
namespace {

// Start must be called first in each case, as the other helpers use the window it makes.
class LocalLoginTest : public DesktopTest {
 protected:
  LocalLoginTest() { state_->password_hash_iterations = 1000; }

  void Start(const std::string& ini = "") {
    // Written before MakeWindow, so the window starts with these settings. The default empty text
    // starts it without protection.
    WriteSystemIni(ini);
    window_ = MakeWindow();
    // Items without a handler are hidden, and a hidden action is never enabled.
    for (const char* item :
         {"NodeSysSettings", "NodeBackup", "NodeImport", "NodeExport", "NodeExportWav"})
      window_->SetMenuHandler(QLatin1String(item), [] {});
    window_->show();
  }
  ~LocalLoginTest() override {
    // Runs after a failed assertion as well, so the window leaves in order even when a case stops
    // halfway.
    if (window_ && !window_->HasLeft()) Leave(*window_);
  }

  // The name must belong to an action, a menu or another widget, because the last cast is not
  // checked. An unknown name fails the expectation and counts as disabled, with no null pointer
  // followed.
  bool Enabled(const char* name) {
    QObject* item = window_->findChild<QObject*>(QLatin1String(name));
    EXPECT_NE(item, nullptr) << name;
    if (auto* action = qobject_cast<QAction*>(item)) return action->isEnabled();
    if (auto* menu = qobject_cast<QMenu*>(item)) return menu->isEnabled();
    return item != nullptr && static_cast<QWidget*>(item)->isEnabled();
  }
  QString ButtonText() { return Find<QToolButton>(*window_, "btnLogInOut")->text(); }
  QString OperatorPane() { return Find<QLabel>(*window_, "statusOperator")->text(); }
  std::string Key(const char* key) {
    // Opens the ini file anew on each call, so it shows what was saved to disk and not what the
    // program holds in memory.
    return platform::IniFile(state_->SystemIniPath()).read_string("LocalAccount", key);
  }

  // Answers the password dialog: the role (login mode), the password and its
  // repeat (set-password mode), then OK; or Cancel when `password` is null.
  void AnswerPassword(const char* password, const char* again = nullptr, int role = 0) {
    InputPassForm& form = window_->InputPass();
    // Only prepares the answer, so it has to be called before the click that opens the dialog. The
    // lambda keeps the password pointers and not the text, so the strings must live until then, as
    // literals do.
    WhenShown(form, [&form, password, again, role] {
      if (password == nullptr) {
        Find<QPushButton>(form, "btnCancel")->click();
        return;
      }
      // The role number serves directly as the index in the list, where entry 1 is the viewer.
      Find<QComboBox>(form, "comboOperator")->setCurrentIndex(role);
      Find<QLineEdit>(form, "editPass")->setText(QString::fromUtf8(password));
      // Without a separate repeat, the same password goes into both fields, which suits a dialog
      // that asks for it twice.
      Find<QLineEdit>(form, "editPassAgain")->setText(QString::fromUtf8(again ? again : password));
      Find<QPushButton>(form, "btnSure")->click();
    });
  }
  // Closes the next message of the main window and keeps its text.
  void ExpectMessage(QString* text) {
    MsgForm& msg = window_->Msg();
    // Call this before the action that raises the message. The text is written later through the
    // pointer, so the string must outlive the dialog.
    WhenShown(msg, [&msg, text] {
      *text = Shown(msg);
      Find<QPushButton>(msg, "btnSure")->click();
    });
  }
  void LogIn(const char* password, int role = 0) {
    AnswerPassword(password, nullptr, role);
    // The same button logs out when someone is logged in, so LogIn works only from the logged-out
    // state. Otherwise no dialog opens and the prepared answer stays waiting.
    Find<QToolButton>(*window_, "btnLogInOut")->click();
  }

  std::unique_ptr<MainWindow> window_;
};

// Every login state against every guarded item, on each page that a lock leaves.
TEST_F(LocalLoginTest, AccessRightsFollowTheLoginStateOnEveryGuardedItem) {
  Start();
  // The live view's and the log viewer's guarded items, as those windows name them.
  MainPage* live = window_->Page(kPageLiveView);
  auto* chan_setting = new QAction(live);
  chan_setting->setObjectName(QStringLiteral("NodeChanSetting"));
  auto* dev_pro = new QAction(live);
  dev_pro->setObjectName(QStringLiteral("NodeDevPro"));
  auto* set_pro = new QToolButton(live);
  set_pro->setObjectName(QStringLiteral("btnSetPro"));
  auto* log_viewer = new QWidget(window_.get(), Qt::Dialog);
  log_viewer->setObjectName(QStringLiteral("TViewOrPrintLogForm"));
  auto* log_delete = new QPushButton(log_viewer);
  log_delete->setObjectName(QStringLiteral("btnDelete"));

  const char* const kFullItems[] = {
      "btnSysSettings", "NodeSysSettings", "btnBackup",          "NodeBackup",       "NodeImport",
      "NodeExport",     "NodeExportWav",   "NodeViewSystenPath", "NodeLocalAccount", "btnUsers",
      "btnAgent",       "btnSimpleStat",   "btnStatistic",       "btnPhoneBook",
  };
  // Goes through all 16 combinations: bit 1 is protection, 2 logged in, 4 the viewer role and 8
  // permission to exit. For instance 5 is a protected program with nobody logged in, so everything
  // guarded is off, exit included; 13 is the same with exit allowed.
  for (int bits = 0; bits < 16; ++bits) {
    const bool protection = bits & 1, logged_in = bits & 2, permit_exit = bits & 8;
    const int role = (bits & 4) ? core::kViewerRole : core::kAdministratorRole;
    SCOPED_TRACE(::testing::Message() << "protection " << protection << " logged in " << logged_in
                                      << " role " << role << " permit exit " << permit_exit);
    state_->SystemSettings.update([&](core::Settings& s) {
      s.LocalAccount.Enable = protection;
      s.LocalAccount.PermitExitWhenLogout = permit_exit;
    });
    state_->LocalLoggedIn = logged_in;
    state_->LocalOperatorRole = role;
    // Each round starts on the search page, so that a locked window has to move itself to the live
    // view. Otherwise it could still be there from the round before.
    window_->ShowPage(kPageSearch);
    window_->ApplyAccessRights();

    // The two are not opposites. A viewer logged in to a protected program (bits 7) is neither
    // locked nor has full rights: search works while settings, backup and users stay disabled.
    // Without protection the login state and role do not matter.
    const bool locked = protection && !logged_in;
    const bool full = !protection || (logged_in && role == core::kAdministratorRole);
    for (const char* name : kFullItems)
      EXPECT_EQ(Enabled(name), full) << name;
    for (QObject* item : {static_cast<QObject*>(chan_setting), static_cast<QObject*>(dev_pro)})
      EXPECT_EQ(static_cast<QAction*>(item)->isEnabled(), full);
    EXPECT_EQ(set_pro->isEnabled(), full);
    EXPECT_EQ(log_delete->isEnabled(), full);
    EXPECT_EQ(Find<QLabel>(*window_, "statusCurRecPath")->isHidden(), !full);
    for (const char* exit : {"btnExit", "NodeExit", "TrayNodeExit"})
      EXPECT_EQ(Enabled(exit), !locked || permit_exit) << exit;
    EXPECT_EQ(Enabled("btnSearch"), !locked);
    EXPECT_EQ(window_->CurrentPage(), locked ? kPageLiveView : kPageSearch);
    EXPECT_EQ(core::LocalChangesAllowed(*state_), !protection || (logged_in && role == 0));
    // These two stay usable even when locked, so an operator can still watch the lines and change
    // the language.
    EXPECT_TRUE(Enabled("btnDevState"));
    EXPECT_TRUE(Enabled("NodeLanguage"));
  }
}

TEST_F(LocalLoginTest, ProtectionIsTurnedOnWithAPasswordTypedTwiceAndLogsTheOperatorIn) {
  Start();
  EXPECT_TRUE(Find<QToolButton>(*window_, "btnLogInOut")->isHidden());
  EXPECT_FALSE(Enabled("NodeModifyPw"));
  QAction* on_off = Find<QAction>(*window_, "NodeLocalAccountOnOff");

  // Cancelled: nothing changes.
  AnswerPassword(nullptr);
  // Triggering a checkable action flips its mark before the handler runs, so an unchecked item
  // here shows that cancelling set it back.
  on_off->trigger();
  EXPECT_FALSE(on_off->isChecked());
  EXPECT_FALSE(state_->SystemSettings.get()->LocalAccount.Enable);

  // A blank password keeps the dialog open without a word; a repeat that
  // differs is told and keeps it open too.
  InputPassForm& form = window_->InputPass();
  QString mismatch;
  // All attempts run inside one opening of the dialog, while the trigger further down waits for it
  // to close.
  WhenShown(form, [&] {
    EXPECT_TRUE(Find<QLineEdit>(form, "editPassAgain")->isVisibleTo(&form));
    EXPECT_FALSE(Find<QComboBox>(form, "comboOperator")->isVisibleTo(&form));
    Find<QLineEdit>(form, "editPass")->setText(QStringLiteral("   "));
    Find<QPushButton>(form, "btnSure")->click();
    EXPECT_TRUE(form.isVisible());
    MsgForm& alert = *form.findChild<MsgForm*>();
    // The alert opens on top of the password dialog and would hold up the click that raises it, so
    // its answer is prepared before the passwords that differ are entered.
    WhenShown(alert, [&] {
      mismatch = Shown(alert);
      Find<QPushButton>(alert, "btnSure")->click();
    });
    Find<QLineEdit>(form, "editPass")->setText(QStringLiteral("abc"));
    Find<QLineEdit>(form, "editPassAgain")->setText(QStringLiteral("abd"));
    Find<QPushButton>(form, "btnSure")->click();
    EXPECT_TRUE(form.isVisible());
    // Spaces around a password are dropped: " abc " matches the "abc" in the first field, and it
    // is "abc" that verifies against the stored hash.
    Find<QLineEdit>(form, "editPassAgain")->setText(QStringLiteral(" abc "));
    Find<QPushButton>(form, "btnSure")->click();
  });
  on_off->trigger();
  EXPECT_EQ(mismatch, QStringLiteral("两次输入的新密码不一致!"));
  EXPECT_TRUE(on_off->isChecked());
  EXPECT_TRUE(state_->LocalLoggedIn.load());
  EXPECT_TRUE(platform::verify_password("abc", Key("Password")));
  // Turning protection on sets the administrator's password only; the viewer's stays empty.
  EXPECT_EQ(Key("QueryPw"), "");
  EXPECT_FALSE(Find<QToolButton>(*window_, "btnLogInOut")->isHidden());
  EXPECT_EQ(ButtonText(), QStringLiteral("登出"));
  EXPECT_EQ(OperatorPane(), QStringLiteral("管理员"));
  for (const char* item : {"NodeModifyPw", "NodePermitExitWhenLogout", "NodeClosePCWhenLogout"})
    EXPECT_TRUE(Enabled(item)) << item;
}

TEST_F(LocalLoginTest, LoggingOutLocksTheWindowAndOnlyTheRightPasswordOpensIt) {
  // The file holds the password in clear text, and that form has to be accepted for a login as
  // well.
  Start("[LocalAccount]\nEnable=1\nPassword=admin\n");
  // A protected program starts locked, with a login button.
  EXPECT_EQ(ButtonText(), QStringLiteral("登录"));
  EXPECT_FALSE(Enabled("btnSysSettings"));
  EXPECT_EQ(OperatorPane(), QString());

  QString told;
  ExpectMessage(&told);
  // Differs from the stored password in one capital letter, so upper and lower case count.
  LogIn("Admin");
  EXPECT_EQ(told, QStringLiteral("密码错误"));
  EXPECT_FALSE(state_->LocalLoggedIn.load());
  // No viewer password: no viewer login, even with the administrator's.
  told.clear();
  ExpectMessage(&told);
  LogIn("admin", core::kViewerRole);
  EXPECT_EQ(told, QStringLiteral("密码错误"));
  EXPECT_FALSE(state_->LocalLoggedIn.load());

  LogIn(" admin ");
  ASSERT_TRUE(state_->LocalLoggedIn.load());
  EXPECT_TRUE(Enabled("btnSysSettings"));
  // The clear password of the older file is a hash now.
  EXPECT_TRUE(platform::verify_password("admin", Key("Password")));
  EXPECT_NE(Key("Password"), "admin");

  // A viewer password, then a viewer's window.
  AnswerPassword("view");
  Find<QAction>(*window_, "NodeSetQueryerPw")->trigger();
  EXPECT_TRUE(platform::verify_password("view", Key("QueryPw")));

  // Puts the window on a page that a lock has to leave, so that the return to the live view is
  // visible after the logout.
  window_->ShowPage(kPageSearch);
  // No dialog answer is prepared, because logging out asks nothing.
  Find<QToolButton>(*window_, "btnLogInOut")->click();
  EXPECT_FALSE(state_->LocalLoggedIn.load());
  EXPECT_EQ(window_->CurrentPage(), kPageLiveView);
  EXPECT_FALSE(Enabled("btnSearch"));
  EXPECT_EQ(ButtonText(), QStringLiteral("登录"));

  LogIn("view", core::kViewerRole);
  EXPECT_TRUE(state_->LocalLoggedIn.load());
  EXPECT_EQ(OperatorPane(), QStringLiteral("查看员"));
  EXPECT_TRUE(Enabled("btnSearch"));
  EXPECT_FALSE(Enabled("btnSysSettings"));
  EXPECT_FALSE(Enabled("NodeLocalAccount"));
}

TEST_F(LocalLoginTest, TurningProtectionOffErasesBothPasswordsAndOnAgainAsksANewOne) {
  Start("[LocalAccount]\nEnable=1\nPassword=admin\nQueryPw=view\nPermitExitWhenLogout=1\n");
  LogIn("admin");
  ASSERT_TRUE(state_->LocalLoggedIn.load());
  QAction* on_off = Find<QAction>(*window_, "NodeLocalAccountOnOff");
  ASSERT_TRUE(on_off->isChecked());
  // No answer is prepared here either: an operator who is logged in turns protection off without a
  // password.
  on_off->trigger();
  EXPECT_FALSE(on_off->isChecked());
  EXPECT_EQ(Key("Enable"), "0");
  EXPECT_EQ(Key("Password"), "");
  EXPECT_EQ(Key("QueryPw"), "");
  EXPECT_TRUE(Find<QToolButton>(*window_, "btnLogInOut")->isHidden());
  EXPECT_EQ(OperatorPane(), QString());
  EXPECT_FALSE(Enabled("NodePermitExitWhenLogout"));

  // Recorded in a flag and checked after the trigger, because expectations inside the lambda would
  // be skipped unnoticed if the dialog never opened. It also requires an empty first field, so
  // nothing typed earlier is shown again.
  bool asked_twice = false;
  InputPassForm& form = window_->InputPass();
  WhenShown(form, [&] {
    asked_twice = Find<QLineEdit>(form, "editPassAgain")->isVisibleTo(&form) &&
                  Find<QLineEdit>(form, "editPass")->text().isEmpty();
    Find<QLineEdit>(form, "editPass")->setText(QStringLiteral("new"));
    Find<QLineEdit>(form, "editPassAgain")->setText(QStringLiteral("new"));
    Find<QPushButton>(form, "btnSure")->click();
  });
  on_off->trigger();
  EXPECT_TRUE(asked_twice);
  EXPECT_TRUE(platform::verify_password("new", Key("Password")));
  EXPECT_EQ(Key("QueryPw"), "");

  // Exit while logged out follows its switch.
  QAction* permit = Find<QAction>(*window_, "NodePermitExitWhenLogout");
  // The switch set in the ini file outlives turning protection off and on; only the passwords are
  // erased.
  ASSERT_TRUE(permit->isChecked());
  permit->trigger();
  EXPECT_EQ(Key("PermitExitWhenLogout"), "0");
  // Setting the new password also logged the operator in, so this click logs out. With the switch
  // now off, exit is disabled in the toolbar and in the tray menu.
  Find<QToolButton>(*window_, "btnLogInOut")->click();
  EXPECT_FALSE(Enabled("btnExit"));
  EXPECT_FALSE(Enabled("TrayNodeExit"));
}

TEST_F(LocalLoginTest, TheLanguageFilesNameTheDialogAndTheLoginTexts) {
  Start("[LocalAccount]\nEnable=1\nPassword=admin\n");
  // Applied while logged out, so the button must take the translated login text. After the login
  // it shows the logout text of the same language.
  window_->ApplyLanguage(QStringLiteral("English"));
  EXPECT_EQ(ButtonText(), QStringLiteral("Log in"));
  InputPassForm& form = window_->InputPass();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Password"));
  EXPECT_EQ(Find<QComboBox>(form, "comboOperator")->itemText(1), QStringLiteral("Viewer"));
  EXPECT_EQ(Find<QAction>(*window_, "NodeSetQueryerPw")->text(),
            QStringLiteral("Set the viewer password..."));
  LogIn("admin");
  EXPECT_EQ(ButtonText(), QStringLiteral("Log out"));
  EXPECT_EQ(OperatorPane(), QStringLiteral("Administrator"));
  // The button and the operator's name depend on the login state, so a language change has to work
  // them out again for whoever is logged in, without a new login.
  window_->ApplyLanguage(QStringLiteral("简体中文"));
  EXPECT_EQ(ButtonText(), QStringLiteral("登出"));
  EXPECT_EQ(OperatorPane(), QStringLiteral("管理员"));
}

}  // namespace
}  // namespace kelvane::desktop::testing
