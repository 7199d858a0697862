// The settings dialog on the recorder with fake libraries: what OK writes
// into system.ini and applies, the checks that refuse it, the list editors
// and the test mail to a local SMTP server.
#include "sys_settings_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <set>

#include <soci/soci.h>

#include "common_dialogs.h"
#include "core/config/home_folder.h"
#include "core/config/language_file.h"
#include "core/db/call_log_db.h"
#include "core/db/sqlite_file.h"
#include "desktop_fixture.h"
#include "language_applier.h"
#include "platform/ini_file.h"
#include "platform/tcp_socket.h"
#include "scoped_env.h"
#include "smtp_sink.h"
#include "state_frame.h"

namespace kelvane::desktop::testing {
namespace {

using core::TextId;
using ::testing::HasSubstr;

constexpr std::uint32_t kLoopback = 0x7f000001;

// A test puts its settings in memory, opens the dialog with Open(), types into it and presses OK
// through PressAnswering(). It then reads what came of it from system.ini, the settings in memory,
// the journal or the calls the fake device has recorded.
class SysSettingsTest : public DesktopTest {
 protected:
  SysSettingsTest() {
    // The hooks leave a line in the journal and start no server, so "web on 8080" can be told from
    // "web port 8080", a mere move.
    recorder_.SwitchWebServer = [this](bool on, int port) {
      journal_.push_back((on ? "web on " : "web off ") + std::to_string(port));
    };
    recorder_.MoveWebServer = [this](int port) {
      journal_.push_back("web port " + std::to_string(port));
    };
  }

  // The dialog as the settings in memory show it.
  std::unique_ptr<TSysSettingsForm> Open() {
    auto form = std::make_unique<TSysSettingsForm>(recorder_);
    form->ApplyFeatureSwitches();
    // Answers at once with an empty path, so no folder picker can hold up a test.
    form->ChooseFolder = [](const QString&) { return QString(); };
    form->show();
    return form;
  }

  // The empty name matches a child of any name, and the search stops at direct children, so a
  // message form deeper in the dialog is not taken for this one. The result is dereferenced at
  // once: the dialog must own its message form from construction on.
  MsgForm& Msg(TSysSettingsForm& form) {
    return *form.findChild<MsgForm*>(QString(), Qt::FindDirectChildrenOnly);
  }

  // Answers the message of `form` whenever it shows, as long as it lives;
  // the last text shown goes into `shown`.
  class Answerer {
   public:
    // Both arguments are kept by reference in the timer's callback, so the message form and the
    // string must outlive this object. The callers declare the string first, which makes it the
    // last to be destroyed.
    Answerer(MsgForm& msg, QString& shown) {
      timer_.setInterval(5);
      // Polling with a timer works even while a click is held in a nested event loop, because
      // timers go on firing there. A plain call after the click would come too late to close a
      // message that blocks it.
      QObject::connect(&timer_, &QTimer::timeout, [&msg, &shown] {
        if (!msg.isVisible()) return;
        shown = Shown(msg);
        msg.accept();
      });
      timer_.start();
    }

   private:
    // Being the sender of the connection, the timer takes the callback with it when it is
    // destroyed, so no message is answered after the scope ends.
    QTimer timer_;
  };

  // Presses `button`; a message it shows is answered and its text returned
  // ('' when none came up).
  QString PressAnswering(TSysSettingsForm& form, const char* button) {
    // Catches what shows before click() returns. An outcome that arrives later, such as that of
    // the test mail, needs AwaitMessage() instead.
    QString shown;
    const Answerer answer(Msg(form), shown);
    Find<QPushButton>(form, button)->click();
    return shown;
  }

  // Waits (the event loop running) until a message shows; its text.
  QString AwaitMessage(TSysSettingsForm& form) {
    QString shown;
    const Answerer answer(Msg(form), shown);
    QElapsedTimer timer;
    timer.start();
    // Gives up after 20 seconds with an empty text, so a message that fails to come shows up as a
    // failed comparison and not as a hanging test. Each turn handles events for at most about 20
    // ms before the conditions are looked at again.
    while (shown.isEmpty() && timer.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return shown;
  }

  // Reads the file on disk, not the settings in memory, and joins the names as in "DB/ConnMode".
  // The set drops the order of the file, which the tests do not depend on.
  std::set<std::string> SystemIniKeys() {
    const platform::IniFile ini(state_->SystemIniPath());
    std::set<std::string> keys;
    for (const std::string& section : ini.sections())
      for (const std::string& key : ini.keys(section))
        keys.insert(section + "/" + key);
    return keys;
  }

  // Call this before Open() when the dialog is to show the change, since its fields are filled
  // from the settings as they stand then.
  void Settings(const std::function<void(core::Settings&)>& change) {
    state_->SystemSettings.update(change);
  }

  static void SetText(TSysSettingsForm& form, const char* edit, const QString& text) {
    Find<QLineEdit>(form, edit)->setText(text);
  }

  // Counts from the start of the test, not since the last dialog, so a test that opens several
  // compares running totals. The cast to int lets the counts be added and compared with plain
  // literals.
  int Calls(const char* name) { return static_cast<int>(device_.calls_named(name).size()); }
};

TEST_F(SysSettingsTest, OkWithNothingChangedWritesOnlyTheKeysWrittenEveryTime) {
  auto form = Open();
  EXPECT_EQ(PressAnswering(*form, "btnSure"), QString());
  EXPECT_EQ(form->result(), QDialog::Accepted);
  // This is a list of what may be written, not of what must be: a key found outside it fails the
  // test, a key of it that is absent does not. Presence is checked below for one key each of DB
  // and AlarmInfo.
  const std::set<std::string> always = {"CommonInfo/AutoRunEnable",      "CommonInfo/AutoRunMode",
                                        "RecInfo/PolarityEnable",        "RecInfo/NewRecPerHourt",
                                        "DtmfInfo/LimitMaxLen",          "DtmfInfo/MaxLen",
                                        "DtmfInfo/StopRecvWhenHookCtrl", "DtmfInfo/StopRecvSecs"};
  const std::set<std::string> keys = SystemIniKeys();
  for (const std::string& key : keys) {
    const std::string section = key.substr(0, key.find('/'));
    if (section == "AlarmInfo" || section == "DB") continue;  // both written whole
    EXPECT_TRUE(always.count(key)) << key;
  }
  EXPECT_TRUE(keys.count("DB/ConnMode"));
  EXPECT_TRUE(keys.count("AlarmInfo/SmtpPort"));
  // Counts cannot be negative, so a sum of 0 proves that none of the four calls was made.
  EXPECT_EQ(Calls("stop_udp") + Calls("start_udp") + Calls("stop_tcp") + Calls("start_tcp"), 0);
  EXPECT_THAT(journal_, ::testing::Not(::testing::Contains(HasSubstr("web"))));
}

TEST_F(SysSettingsTest, AChangedPortRestartsItsMessageServerOnly) {
  Settings([](core::Settings& s) {
    s.TcpMsgServer.RunEnable = true;
    s.TcpMsgServer.LocalIP = "127.0.0.1";
    s.TcpMsgServer.LocalPort = 8870;
    // The other message server runs as well, so the absence of UDP calls below means that it was
    // left alone, not that it was off anyway.
    s.MsgServer.RunEnable = true;
  });
  auto form = Open();
  SetText(*form, "editLocalPortMsgTcpSrv", QStringLiteral("8871"));
  PressAnswering(*form, "btnSure");
  ASSERT_EQ(Calls("stop_tcp"), 1);
  const auto starts = device_.calls_named("start_tcp");
  ASSERT_EQ(starts.size(), 1u);
  // The restart must use the port just typed, 8871, and keep the address from the settings, which
  // the test did not touch.
  EXPECT_EQ(starts[0].a, 8871);
  EXPECT_EQ(starts[0].text, "127.0.0.1");
  EXPECT_EQ(Calls("stop_udp") + Calls("start_udp"), 0);
  EXPECT_EQ(platform::IniFile(state_->SystemIniPath()).read_string("TcpMsgServer", "LocalPort"),
            "8871");

  // Unticked: stopped, not started again; unchanged afterwards: untouched.
  auto again = Open();
  Find<QCheckBox>(*again, "checkMsgTcpServer")->setChecked(false);
  PressAnswering(*again, "btnSure");
  auto third = Open();
  PressAnswering(*third, "btnSure");
  // Totals over all three dialogs: the port change stopped the server once and the unticking once
  // more, while the third OK added nothing. The single start is still the one on port 8871.
  EXPECT_EQ(Calls("stop_tcp"), 2);
  EXPECT_EQ(Calls("start_tcp"), 1);
}

TEST_F(SysSettingsTest, ClearingTheBackupDateClearsEveryBackupFlagOnce) {
  for (int n = 1; n <= 2; ++n) {
    core::ACallLogInfo record;
    // The dates become 2024-01-01 and 2024-01-02, which with the file names keeps the two records
    // distinct.
    record.StartDate = "2024-01-0" + std::to_string(n);
    record.StartTime = "10:00:00";
    record.WaveFilePath = std::to_string(n) + ".wav";
    ASSERT_EQ(recorder_.CallLog().InsertCallLog(record), 0);
  }
  auto flags = [this] {
    std::vector<int> out;
    for (const auto& r : rig_.CallRecords())
      out.push_back(r.BackUpFlag);
    return out;
  };
  // Sets the flag of both calls to 1. ASSERT_EQ leaves the enclosing function with a bare return,
  // so the lambda must return void, and a failure here ends the lambda but not the test.
  auto mark_all = [this] { ASSERT_EQ(recorder_.CallLog().SetCallLogFlags(true, 0, true, 1), 0); };
  mark_all();
  Settings([](core::Settings& s) { s.BackupInfo.LastBackupDate = "2024-05-06"; });

  auto form = Open();
  Find<QPushButton>(*form, "btnClearBackupFlag")->click();
  // The button goes off once pressed. The flags and the stored date are examined after OK, which
  // is what carries the request out.
  EXPECT_FALSE(Find<QPushButton>(*form, "btnClearBackupFlag")->isEnabled());
  PressAnswering(*form, "btnSure");
  EXPECT_EQ(flags(), (std::vector<int>{0, 0}));
  EXPECT_EQ(state_->SystemSettings.get()->BackupInfo.LastBackupDate, "");

  // OK again with the field still empty clears nothing more.
  mark_all();
  auto again = Open();
  PressAnswering(*again, "btnSure");
  // The flags were set to 1 again by hand and survive this OK. Clearing therefore hangs on the
  // date going from filled to empty, not on its being empty.
  EXPECT_EQ(flags(), (std::vector<int>{1, 1}));
}

// The sync button tells the push's outcome once the push has ended: every
// command sent, or how many channels the boxes did not take.
TEST_F(SysSettingsTest, SyncToTheDevicesSaysItsOutcomeWhenThePushHasEnded) {
  Settings([](core::Settings& s) { s.CommonInfo.AppFuncType = 1; });
  recorder_.StartDevices();
  // The rest counts on these 4 channels: the failure text names 4, and the number of commands
  // expected below is a multiple of it.
  ASSERT_EQ(state_->ChannelTable.ChannelCount.load(), 4);
  struct Case {
    int answer;  // the boxes' answer to every command
    QString shown;
  };
  // With 0 every command is taken and the plain success text shows. With -1 every command is
  // refused, so all 4 channels are reported as failed.
  const Case cases[] = {
      {0, Default(TextId::LogOperationDone)},
      {-1, ToQString(core::FormatText(core::TextDefault(TextId::LogSyncToDeviceFail),
                                      {std::int64_t{4}}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    device_.channel_param_result = c.answer;
    // The fake device keeps its calls across both cases, so the earlier ones are subtracted to
    // leave those of this push.
    const std::size_t before = device_.calls_named("set_channel").size();
    auto form = Open();
    QPushButton* sync = Find<QPushButton>(*form, "btnSyncOnboardParams");
    ASSERT_TRUE(sync->isVisibleTo(form.get()));
    // The message, and what had reached the boxes when it showed.
    QString shown;
    std::size_t sent_when_shown = 0;
    // Answerer would do for the text alone. This timer also has to count the commands at the
    // moment the message is seen, before accepting it lets the dialog go on.
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (!Msg(*form).isVisible()) return;
      sent_when_shown = device_.calls_named("set_channel").size() - before;
      shown = Shown(Msg(*form));
      Msg(*form).accept();
    });
    answer.start();
    sync->click();
    // The wait runs the event loop, without which neither the timer above nor the end of the push
    // would be noticed.
    EXPECT_TRUE(QTest::qWaitFor([&shown] { return !shown.isEmpty(); }, kDeadlineMs));
    EXPECT_EQ(shown, c.shown);
    // 16 commands for 4 channels, in both cases: a refused command does not cut the push short,
    // and the message does not come before the last one is sent.
    EXPECT_EQ(sent_when_shown, 16u);
    EXPECT_TRUE(sync->isEnabled());
  }
}

// After the device list is edited, OK writes "tavo.ini", reads the box
// comments again, re-captions the live view's boxes and marks the list as
// changed, so that the exit keeps no box enable flag under the addresses of
// the list the running library still numbers.
TEST_F(SysSettingsTest, AnEditedDeviceListReachesTheCommentsTheCaptionsAndTheExit) {
  // The boxes' passwords are protected with a key of this test's own.
  const test_support::ScopedEnv config("XDG_CONFIG_HOME", (home_.path() / "config").string());
  // Has to be in place before StartDevices(), which takes the one box from it. There is no
  // Comment1 yet, so the box starts without a comment.
  home_.Write("tavo.ini",
              "[Network]\nConnMode=1\nCount=1\nIP1=127.0.0.1\nPort1=6000\nBoard1ChanCount=4\n");
  Settings([](core::Settings& s) { s.ViewStyle.DevViewMode = 1; });  // boxes show comments
  recorder_.StartDevices();
  ASSERT_EQ(state_->BoardTable.BoardCount.load(), 1);
  // Pausing the box serves two checks: its caption must keep the paused suffix when it is renewed,
  // and the exit has an enable flag it could write.
  recorder_.SetBoardEnabled(0, false);
  TStateFrame live(recorder_);
  live.InitFrame();
  live.StartRefresh();
  live.StopRefresh();  // only the dialog re-captions it now
  QListWidget* boards = Find<QListWidget>(live, "lvBoards");
  const QString paused = QStringLiteral(" (") + Default(TextId::LogDevicePaused) + QLatin1Char(')');
  // While the comment is empty the address stands in for it, even though the view is set to show
  // comments.
  ASSERT_EQ(boards->item(0)->text(), QStringLiteral("127.0.0.1") + paused);

  auto form = Open();
  // The dialog and the live view do not know each other; this connection is what carries the saved
  // list to the captions.
  QObject::connect(form.get(), &TSysSettingsForm::deviceListSaved, &live,
                   &TStateFrame::RefreshBoardCaptions);
  auto* list = Find<QTreeWidget>(*form, "lvDev");
  ASSERT_EQ(list->topLevelItemCount(), 1);
  // Current and selected are separate states in Qt. Setting both lets the edit button find the row
  // whichever of them it goes by.
  list->setCurrentItem(list->topLevelItem(0));
  list->topLevelItem(0)->setSelected(true);
  // The address is typed in unchanged, so the comment is the one thing that differs after the
  // edit.
  SetText(*form, "editDeviceIP", QStringLiteral("127.0.0.1"));
  SetText(*form, "editDevComment", QStringLiteral("Front office"));
  Find<QPushButton>(*form, "btnEditDev")->click();
  EXPECT_EQ(PressAnswering(*form, "btnSure"), Default(TextId::LogDeviceListAfterRestart));

  EXPECT_EQ(platform::IniFile(home_.path() / "tavo.ini").read_string("Network", "Comment1"),
            "Front office");
  EXPECT_EQ(state_->CopyBoard(0)->Comment, "Front office");
  // Refreshing was stopped above, so the new caption can have come through the signal alone. The
  // suffix shows that the paused state was kept.
  EXPECT_EQ(boards->item(0)->text(), QStringLiteral("Front office") + paused);
  EXPECT_TRUE(state_->DeviceListChanged);
  recorder_.ShutDown();
  // Looked at after ShutDown(), since the exit is what could write the flag of the paused box.
  EXPECT_TRUE(platform::IniFile(state_->SystemIniPath()).keys("DevEnable").empty());
}

// Flags the database refuses to clear are reported, and the date stays, so
// that the clearing can be asked for again.
TEST_F(SysSettingsTest, BackupFlagsThatCannotBeClearedKeepTheDate) {
  StoreCall("2024-01-01", "1.wav");
  ASSERT_EQ(recorder_.CallLog().SetCallLogFlags(true, 0, true, 1), 0);
  // Opens a connection of its own to the call log and closes it when the lambda ends, so the
  // trigger is in the file itself and holds for the recorder's connection too.
  auto sql = [this](const std::string& statement) {
    auto db = core::OpenSqliteFile(recorder_.CallLog().CallLogDbPath());
    ASSERT_TRUE(db);
    *db << statement;
  };
  // raise(abort) makes SQLite fail the update and undo what the statement had changed. Reading
  // still works, so the flag can be checked afterwards.
  sql("create trigger refuse before update on CallLogTable begin select raise(abort, 'no'); end");
  Settings([](core::Settings& s) { s.BackupInfo.LastBackupDate = "2024-05-06"; });

  auto form = Open();
  Find<QPushButton>(*form, "btnClearBackupFlag")->click();
  EXPECT_EQ(PressAnswering(*form, "btnSure"), Default(TextId::LogClearBackupFlagFail));
  EXPECT_EQ(rig_.CallRecords().at(0).BackUpFlag, 1);
  // The date must survive in memory and in the file alike. If either lost it, a later dialog could
  // open with an empty field and nothing left to clear.
  EXPECT_EQ(state_->SystemSettings.get()->BackupInfo.LastBackupDate, "2024-05-06");
  EXPECT_EQ(platform::IniFile(state_->SystemIniPath()).read_string("BackupInfo", "LastBackupDate"),
            "2024-05-06");

  // Once the database takes it, the clearing asked for again is done.
  sql("drop trigger refuse");
  auto again = Open();
  // The button is on again because the date was kept; with the trigger gone, the same steps now go
  // through without a message.
  ASSERT_TRUE(Find<QPushButton>(*again, "btnClearBackupFlag")->isEnabled());
  Find<QPushButton>(*again, "btnClearBackupFlag")->click();
  EXPECT_EQ(PressAnswering(*again, "btnSure"), QString());
  EXPECT_EQ(rig_.CallRecords().at(0).BackUpFlag, 0);
  EXPECT_EQ(state_->SystemSettings.get()->BackupInfo.LastBackupDate, "");
}

// The name becomes the ending of the test's name, so it has to be unique and made of letters and
// digits.
struct FolderCase {
  const char* name;
  bool same_file_system;
};

class RecordFoldersTest : public SysSettingsTest,
                          public ::testing::WithParamInterface<FolderCase> {};

TEST_P(RecordFoldersTest, OneFolderPerFileSystem) {
  // The empty files are there for the sake of the folders around them, which are added to the list
  // below.
  home_.Write("disk1/rec/keep", "");
  home_.Write("disk2/rec/keep", "");
  auto form = Open();
  const bool same = GetParam().same_file_system;
  // Stands in for the real lookup, as both folders lie in the same test home. Equal numbers mean
  // one file system: 7 for both, or 1 for disk1 and 2 for disk2.
  form->FileSystems = [same](const std::filesystem::path& p) -> std::optional<std::uint64_t> {
    if (same) return 7;
    return p.string().find("disk1") != std::string::npos ? 1 : 2;
  };
  for (const char* disk : {"disk1/rec", "disk2/rec"}) {
    SetText(*form, "editNewRecordDir", ToQString((home_.path() / disk).string()));
    Find<QPushButton>(*form, "btnAddDir")->click();
  }
  // Both folders get into the list in either case; the rule is applied on OK, not when a folder is
  // added.
  ASSERT_EQ(Find<QListWidget>(*form, "listRecordDir")->count(), 2);
  const QString shown = PressAnswering(*form, "btnSure");
  const platform::IniFile ini(state_->SystemIniPath());
  if (same) {
    EXPECT_THAT(ToUtf8(shown), HasSubstr(core::TextDefault(TextId::LogLimitPathAlert)));
    EXPECT_TRUE(form->isVisible());
    // The refusal comes before anything is saved, so system.ini has not even been created.
    EXPECT_FALSE(ini.exists());
  } else {
    EXPECT_EQ(shown, QString());
    EXPECT_EQ(ini.read_string("RecDirInfo", "TotalDirNum"), "2");
    // RecordDirs is shared with the recorder and is read under its lock.
    std::lock_guard lock(state_->RecordDirsLock);
    EXPECT_EQ(state_->RecordDirs.size(), 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, RecordFoldersTest,
                         ::testing::Values(FolderCase{"SameFileSystem", true},
                                           FolderCase{"TwoFileSystems", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SysSettingsTest, ARepeatedNumberIsRefusedAndALeadingZeroMakesAnother) {
  auto form = Open();
  // Types the number, presses the add button and returns the message, so an empty string means the
  // number was accepted.
  auto add = [&](const char* number) {
    SetText(*form, "editNoRecCallee", QString::fromLatin1(number));
    return PressAnswering(*form, "btnAddNoRecCallee");
  };
  EXPECT_EQ(add("123"), QString());
  EXPECT_EQ(add("123"), Default(TextId::LogNumberAlreadyExist));
  // Numbers are compared as text, not by value: "0123" differs from "123" although both would read
  // as 123.
  EXPECT_EQ(add("0123"), QString());
  QListWidget* list = Find<QListWidget>(*form, "listNoRecCallee");
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("0123"));
  PressAnswering(*form, "btnSure");
  std::lock_guard lock(state_->ForbiddenNumbersLock);
  // After OK the numbers in force are those of the list, in the order they were entered and
  // without the refused repeat.
  EXPECT_EQ(state_->ForbiddenNumbers, (std::vector<std::string>{"123", "0123"}));
}

TEST_F(SysSettingsTest, TestMailGoesToTheServerOnTheForm) {
  Settings([](core::Settings& s) {
    s.FuncControl.WarnByMailFunc = true;
    s.WarnParams.DisconnAlarmEnable = true;
    s.WarnParams.ByMail = true;
  });
  core::testing::SmtpSink sink;
  auto form = Open();
  SetText(*form, "editSmtpHost", QStringLiteral("127.0.0.1"));
  // The sink tells which port it listens on, so the test does not depend on a fixed port being
  // free.
  SetText(*form, "editSmtpPort", QString::number(sink.port()));
  SetText(*form, "editSmtpAccount", QStringLiteral("rec"));
  SetText(*form, "editSmtpPassword", QStringLiteral("pw"));
  SetText(*form, "editWarnMailToAddress", QStringLiteral("ops@example.com"));
  SetText(*form, "editWarnMailFromAddress", QStringLiteral("rec@example.com"));
  Find<QPushButton>(*form, "btnSendWarnMailTest")->click();
  EXPECT_EQ(AwaitMessage(*form), QStringLiteral("发送成功!"));
  // The success message is the dialog's own view; the mail is also taken from the server's side,
  // to show that it really arrived there.
  const auto mail = sink.WaitMail(kDeadlineMs);
  ASSERT_TRUE(mail);
  // The recipient appears in angle brackets because SMTP sends addresses that way in its RCPT
  // command.
  EXPECT_EQ(mail->rcpt, (std::vector<std::string>{"<ops@example.com>"}));
  // The form's values were tried, nothing was saved.
  EXPECT_FALSE(platform::IniFile(state_->SystemIniPath()).exists());
}

TEST_F(SysSettingsTest, TestMailToAClosedPortShowsTheErrorAndTheDialogStaysUsable) {
  // With these three set the send button is usable as soon as the dialog opens, which is asserted
  // before the click.
  Settings([](core::Settings& s) {
    s.FuncControl.WarnByMailFunc = true;
    s.WarnParams.DisconnAlarmEnable = true;
    s.WarnParams.ByMail = true;
  });
  int closed = 0;
  {
    platform::TcpListener probe;
    // Port 0 lets the system pick a free port. It is read while the listener is open; the end of
    // the block closes it, and a connection there is then refused.
    ASSERT_FALSE(probe.listen({kLoopback, 0}));
    closed = probe.local_endpoint().port;
  }
  auto form = Open();
  SetText(*form, "editSmtpHost", QStringLiteral("127.0.0.1"));
  SetText(*form, "editSmtpPort", QString::number(closed));
  QPushButton* send = Find<QPushButton>(*form, "btnSendWarnMailTest");
  ASSERT_TRUE(send->isEnabled());
  send->click();
  // Checked before the event loop runs again: the button is off while a mail is being tried, so a
  // second click cannot start another.
  EXPECT_FALSE(send->isEnabled());
  const QString shown = AwaitMessage(*form);
  // Only the beginning is compared, because the text after the colon is the error's own.
  EXPECT_TRUE(shown.startsWith(QStringLiteral("连接服务嚣失败:"))) << ToUtf8(shown);
  EXPECT_TRUE(send->isEnabled());
  EXPECT_FALSE(form->MailTestRunning());
  EXPECT_TRUE(form->isVisible());
  // The dialog still saves.
  PressAnswering(*form, "btnSure");
  // Saving after a failed try shows that the attempt left nothing behind that would block OK.
  EXPECT_EQ(form->result(), QDialog::Accepted);
}

struct PortFieldCase {
  const char* edit;
  const char* text;
  const char* tick;  // the box that puts the field in use
};

class PortFieldTest : public SysSettingsTest,
                      public ::testing::WithParamInterface<PortFieldCase> {};

TEST_P(PortFieldTest, OutOfRangeIsRefusedAndNothingWritten) {
  // Mail alarms stay unticked here. The click below toggles its box, so each box must start off
  // for the click to put its port in use.
  Settings([](core::Settings& s) {
    s.FuncControl.WarnByMailFunc = true;
    s.WarnParams.DisconnAlarmEnable = true;
  });
  auto form = Open();
  Find<QCheckBox>(*form, GetParam().tick)->click();
  SetText(*form, GetParam().edit, QString::fromLatin1(GetParam().text));
  EXPECT_EQ(PressAnswering(*form, "btnSure"), Default(TextId::LogPortOutOfRange));
  EXPECT_TRUE(form->isVisible());
  // focusWidget() gives the child that last took the focus within this dialog, so the check does
  // not need the window to be active.
  EXPECT_EQ(form->focusWidget(), Find<QLineEdit>(*form, GetParam().edit));
  EXPECT_FALSE(platform::IniFile(state_->SystemIniPath()).exists());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, PortFieldTest,
    ::testing::Values(PortFieldCase{"editWebAccessPort", "0", "checkWebAccess"},
                      PortFieldCase{"editWebAccessPort", "65536", "checkWebAccess"},
                      PortFieldCase{"editWebAccessPort", "", "checkWebAccess"},
                      PortFieldCase{"editLocalPortMsgSrv", "0", "checkMsgServer"},
                      PortFieldCase{"editLocalPortMsgTcpSrv", "65536", "checkMsgTcpServer"},
                      PortFieldCase{"editSmtpPort", "", "checkWarnByMail"}));

// A port the operator cannot see, or that nothing uses, is not checked: the
// dialog saves and keeps its value.
struct UnusedPortCase {
  const char* name;
  // Runs before the dialog opens and gives a port the value 0, which would be refused if the port
  // were in use.
  std::function<void(core::Settings&)> settings;
  std::string key;  // section/key in system.ini that keeps `value`; empty: none
  std::string value;
};

class UnusedPortTest : public SysSettingsTest,
                       public ::testing::WithParamInterface<UnusedPortCase> {};

TEST_P(UnusedPortTest, IsNotCheckedAndKeepsItsValue) {
  Settings(GetParam().settings);
  auto form = Open();
  // An edit unrelated to ports. Finding PC-2 in the file proves that OK really saved, so the kept
  // port value is not just a file left alone.
  SetText(*form, "editSystemID", QStringLiteral("PC-2"));
  EXPECT_EQ(PressAnswering(*form, "btnSure"), QString());
  EXPECT_EQ(form->result(), QDialog::Accepted);
  const platform::IniFile ini(state_->SystemIniPath());
  EXPECT_EQ(ini.read_string("SessionIDInfo", "SystemID"), "PC-2");
  // Split at the first slash: "AlarmInfo/SmtpPort" gives the section AlarmInfo and the key
  // SmtpPort.
  const std::string& key = GetParam().key;
  if (!key.empty())
    EXPECT_EQ(ini.read_string(key.substr(0, key.find('/')), key.substr(key.find('/') + 1)),
              GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, UnusedPortTest,
    ::testing::Values(UnusedPortCase{"SmtpPortZeroWithMailAlarmsOff",
                                     [](core::Settings& s) {
                                       // The mail function and the alarm are on but ByMail is not
                                       // set, so the port has no use.
                                       s.FuncControl.WarnByMailFunc = true;
                                       s.WarnParams.DisconnAlarmEnable = true;
                                       s.WarnParams.SmtpPort = 0;
                                     },
                                     "AlarmInfo/SmtpPort", "0"},
                      UnusedPortCase{"SmtpPortZeroWithoutTheMailFunction",
                                     [](core::Settings& s) {
                                       // The reverse of the case above: mail alarms are ticked,
                                       // but the function they need is off.
                                       s.FuncControl.WarnByMailFunc = false;
                                       s.WarnParams.ByMail = true;
                                       s.WarnParams.SmtpPort = 0;
                                     },
                                     "AlarmInfo/SmtpPort", "0"},
                      UnusedPortCase{"MessageServerPortInTheSingleFunctionMode",
                                     [](core::Settings& s) {
                                       // The server is switched on with port 0, so it is this mode
                                       // alone that spares the port from the check.
                                       s.CommonInfo.AppFuncType = 1;
                                       s.MsgServer.RunEnable = true;
                                       s.MsgServer.LocalPort = 0;
                                     },
                                     "", ""},
                      UnusedPortCase{"MessageServerPortOfAServerThatIsOff",
                                     [](core::Settings& s) { s.TcpMsgServer.LocalPort = 0; }, "",
                                     ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SysSettingsTest, ABusyWebPortIsRefusedBeforeAnythingIsWritten) {
  // Holds its port until close(), which makes that port busy for the web server the dialog is
  // asked to start.
  platform::TcpListener busy;
  ASSERT_FALSE(busy.listen({kLoopback, 0}));
  auto form = Open();
  Find<QCheckBox>(*form, "checkWebAccess")->setChecked(true);
  SetText(*form, "editWebAccessPort", QString::number(busy.local_endpoint().port));
  SetText(*form, "editSystemID", QStringLiteral("PC-7"));
  const QString shown = PressAnswering(*form, "btnSure");
  EXPECT_THAT(ToUtf8(shown), HasSubstr(std::to_string(busy.local_endpoint().port)));
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(platform::IniFile(state_->SystemIniPath()).exists());
  // The system ID was typed in along with the busy port. Its absence from memory, as well as from
  // the file, shows that the refusal left no half of the form saved.
  EXPECT_EQ(state_->SystemSettings.get()->SessionIDInfo.SystemID, "");
  EXPECT_THAT(journal_, ::testing::Not(::testing::Contains(HasSubstr("web"))));

  // A free port is taken: the server is switched on there.
  const int port = busy.local_endpoint().port;
  busy.close();
  PressAnswering(*form, "btnSure");
  // The same dialog is pressed again with its fields unchanged, so the freed port alone turns the
  // refusal into a start.
  EXPECT_THAT(journal_, ::testing::Contains("web on " + std::to_string(port)));
}

// Each line of the dialog's section names a component that takes its
// value, and the tabs show their pages' titles.
TEST_F(SysSettingsTest, BothLanguageFilesTranslateEveryLine) {
  auto form = Open();
  ForEachShippedLanguage([&form](const core::TLanguageFile& language) {
    ExpectSectionApplies(*form, language);
    QTabWidget* tabs = Find<QTabWidget>(*form, "PageControlSettings");
    // Qt does not tie a tab's text to its page's window title, so the titles have to be copied
    // over after each change of language; a tab left out would keep its old text.
    for (int i = 0; i < tabs->count(); ++i)
      EXPECT_EQ(tabs->tabText(i), tabs->widget(i)->windowTitle());
  });
}

}  // namespace
}  // namespace kelvane::desktop::testing
