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
#include <chrono>
#include <set>

#include "common_dialogs.h"
#include "core/config/home_folder.h"
#include "core/config/language_file.h"
#include "desktop_fixture.h"
#include "language_applier.h"
#include "platform/ini_file.h"
#include "platform/tcp_socket.h"
#include "smtp_sink.h"

namespace kelvane::desktop::testing {
namespace {

using core::TextId;
using ::testing::HasSubstr;

constexpr std::uint32_t kLoopback = 0x7f000001;

class SysSettingsTest : public DesktopTest {
 protected:
  SysSettingsTest() {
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
    form->ChooseFolder = [](const QString&) { return QString(); };
    form->show();
    return form;
  }

  MsgForm& Msg(TSysSettingsForm& form) {
    return *form.findChild<MsgForm*>(QString(), Qt::FindDirectChildrenOnly);
  }

  // Answers the message of `form` whenever it shows, as long as it lives;
  // the last text shown goes into `shown`.
  class Answerer {
   public:
    Answerer(MsgForm& msg, QString& shown) {
      timer_.setInterval(5);
      QObject::connect(&timer_, &QTimer::timeout, [&msg, &shown] {
        if (!msg.isVisible()) return;
        shown = Shown(msg);
        msg.accept();
      });
      timer_.start();
    }

   private:
    QTimer timer_;
  };

  // Presses `button`; a message it shows is answered and its text returned
  // ('' when none came up).
  QString PressAnswering(TSysSettingsForm& form, const char* button) {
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
    while (shown.isEmpty() && timer.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return shown;
  }

  std::set<std::string> SystemIniKeys() {
    const platform::IniFile ini(state_->SystemIniPath());
    std::set<std::string> keys;
    for (const std::string& section : ini.sections())
      for (const std::string& key : ini.keys(section))
        keys.insert(section + "/" + key);
    return keys;
  }

  void Settings(const std::function<void(core::Settings&)>& change) {
    state_->SystemSettings.update(change);
  }

  static void SetText(TSysSettingsForm& form, const char* edit, const QString& text) {
    Find<QLineEdit>(form, edit)->setText(text);
  }

  int Calls(const char* name) { return static_cast<int>(device_.calls_named(name).size()); }
};

TEST_F(SysSettingsTest, OkWithNothingChangedWritesOnlyTheKeysWrittenEveryTime) {
  auto form = Open();
  EXPECT_EQ(PressAnswering(*form, "btnSure"), QString());
  EXPECT_EQ(form->result(), QDialog::Accepted);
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
  EXPECT_EQ(Calls("stop_udp") + Calls("start_udp") + Calls("stop_tcp") + Calls("start_tcp"), 0);
  EXPECT_THAT(journal_, ::testing::Not(::testing::Contains(HasSubstr("web"))));
}

TEST_F(SysSettingsTest, AChangedPortRestartsItsMessageServerOnly) {
  Settings([](core::Settings& s) {
    s.TcpMsgServer.RunEnable = true;
    s.TcpMsgServer.LocalIP = "127.0.0.1";
    s.TcpMsgServer.LocalPort = 8870;
    s.MsgServer.RunEnable = true;
  });
  auto form = Open();
  SetText(*form, "editLocalPortMsgTcpSrv", QStringLiteral("8871"));
  PressAnswering(*form, "btnSure");
  ASSERT_EQ(Calls("stop_tcp"), 1);
  const auto starts = device_.calls_named("start_tcp");
  ASSERT_EQ(starts.size(), 1u);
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
  EXPECT_EQ(Calls("stop_tcp"), 2);
  EXPECT_EQ(Calls("start_tcp"), 1);
}

TEST_F(SysSettingsTest, ClearingTheBackupDateClearsEveryBackupFlagOnce) {
  for (int n = 1; n <= 2; ++n) {
    core::ACallLogInfo record;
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
  auto mark_all = [this] { ASSERT_EQ(recorder_.CallLog().SetCallLogFlags(true, 0, true, 1), 0); };
  mark_all();
  Settings([](core::Settings& s) { s.BackupInfo.LastBackupDate = "2024-05-06"; });

  auto form = Open();
  Find<QPushButton>(*form, "btnClearBackupFlag")->click();
  EXPECT_FALSE(Find<QPushButton>(*form, "btnClearBackupFlag")->isEnabled());
  PressAnswering(*form, "btnSure");
  EXPECT_EQ(flags(), (std::vector<int>{0, 0}));
  EXPECT_EQ(state_->SystemSettings.get()->BackupInfo.LastBackupDate, "");

  // OK again with the field still empty clears nothing more.
  mark_all();
  auto again = Open();
  PressAnswering(*again, "btnSure");
  EXPECT_EQ(flags(), (std::vector<int>{1, 1}));
}

struct FolderCase {
  const char* name;
  bool same_file_system;
};

class RecordFoldersTest : public SysSettingsTest,
                          public ::testing::WithParamInterface<FolderCase> {};

TEST_P(RecordFoldersTest, OneFolderPerFileSystem) {
  home_.Write("disk1/rec/keep", "");
  home_.Write("disk2/rec/keep", "");
  auto form = Open();
  const bool same = GetParam().same_file_system;
  form->FileSystems = [same](const std::filesystem::path& p) -> std::optional<std::uint64_t> {
    if (same) return 7;
    return p.string().find("disk1") != std::string::npos ? 1 : 2;
  };
  for (const char* disk : {"disk1/rec", "disk2/rec"}) {
    SetText(*form, "editNewRecordDir", ToQString((home_.path() / disk).string()));
    Find<QPushButton>(*form, "btnAddDir")->click();
  }
  ASSERT_EQ(Find<QListWidget>(*form, "listRecordDir")->count(), 2);
  const QString shown = PressAnswering(*form, "btnSure");
  const platform::IniFile ini(state_->SystemIniPath());
  if (same) {
    EXPECT_THAT(ToUtf8(shown), HasSubstr(core::TextDefault(TextId::LogLimitPathAlert)));
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(ini.exists());
  } else {
    EXPECT_EQ(shown, QString());
    EXPECT_EQ(ini.read_string("RecDirInfo", "TotalDirNum"), "2");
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
  auto add = [&](const char* number) {
    SetText(*form, "editNoRecCallee", QString::fromLatin1(number));
    return PressAnswering(*form, "btnAddNoRecCallee");
  };
  EXPECT_EQ(add("123"), QString());
  EXPECT_EQ(add("123"), Default(TextId::LogNumberAlreadyExist));
  EXPECT_EQ(add("0123"), QString());
  QListWidget* list = Find<QListWidget>(*form, "listNoRecCallee");
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("0123"));
  PressAnswering(*form, "btnSure");
  std::lock_guard lock(state_->ForbiddenNumbersLock);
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
  SetText(*form, "editSmtpPort", QString::number(sink.port()));
  SetText(*form, "editSmtpAccount", QStringLiteral("rec"));
  SetText(*form, "editSmtpPassword", QStringLiteral("pw"));
  SetText(*form, "editWarnMailToAddress", QStringLiteral("ops@example.com"));
  SetText(*form, "editWarnMailFromAddress", QStringLiteral("rec@example.com"));
  Find<QPushButton>(*form, "btnSendWarnMailTest")->click();
  EXPECT_EQ(AwaitMessage(*form), QStringLiteral("发送成功!"));
  const auto mail = sink.WaitMail(kDeadlineMs);
  ASSERT_TRUE(mail);
  EXPECT_EQ(mail->rcpt, (std::vector<std::string>{"<ops@example.com>"}));
  // The form's values were tried, nothing was saved.
  EXPECT_FALSE(platform::IniFile(state_->SystemIniPath()).exists());
}

TEST_F(SysSettingsTest, TestMailToAClosedPortShowsTheErrorAndTheDialogStaysUsable) {
  Settings([](core::Settings& s) {
    s.FuncControl.WarnByMailFunc = true;
    s.WarnParams.DisconnAlarmEnable = true;
    s.WarnParams.ByMail = true;
  });
  int closed = 0;
  {
    platform::TcpListener probe;
    ASSERT_FALSE(probe.listen({kLoopback, 0}));
    closed = probe.local_endpoint().port;
  }
  auto form = Open();
  SetText(*form, "editSmtpHost", QStringLiteral("127.0.0.1"));
  SetText(*form, "editSmtpPort", QString::number(closed));
  QPushButton* send = Find<QPushButton>(*form, "btnSendWarnMailTest");
  ASSERT_TRUE(send->isEnabled());
  send->click();
  EXPECT_FALSE(send->isEnabled());
  const QString shown = AwaitMessage(*form);
  EXPECT_TRUE(shown.startsWith(QStringLiteral("连接服务嚣失败:"))) << ToUtf8(shown);
  EXPECT_TRUE(send->isEnabled());
  EXPECT_FALSE(form->MailTestRunning());
  EXPECT_TRUE(form->isVisible());
  // The dialog still saves.
  PressAnswering(*form, "btnSure");
  EXPECT_EQ(form->result(), QDialog::Accepted);
}

struct PortFieldCase {
  const char* edit;
  const char* text;
};

class PortFieldTest : public SysSettingsTest,
                      public ::testing::WithParamInterface<PortFieldCase> {};

TEST_P(PortFieldTest, OutOfRangeIsRefusedAndNothingWritten) {
  auto form = Open();
  SetText(*form, GetParam().edit, QString::fromLatin1(GetParam().text));
  EXPECT_EQ(PressAnswering(*form, "btnSure"), Default(TextId::LogPortOutOfRange));
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(platform::IniFile(state_->SystemIniPath()).exists());
}

INSTANTIATE_TEST_SUITE_P(Fields, PortFieldTest,
                         ::testing::Values(PortFieldCase{"editWebAccessPort", "0"},
                                           PortFieldCase{"editWebAccessPort", "65536"},
                                           PortFieldCase{"editWebAccessPort", ""},
                                           PortFieldCase{"editLocalPortMsgSrv", "0"},
                                           PortFieldCase{"editLocalPortMsgTcpSrv", "65536"},
                                           PortFieldCase{"editSmtpPort", ""}));

TEST_F(SysSettingsTest, ABusyWebPortIsRefusedBeforeAnythingIsWritten) {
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
  EXPECT_EQ(state_->SystemSettings.get()->SessionIDInfo.SystemID, "");
  EXPECT_THAT(journal_, ::testing::Not(::testing::Contains(HasSubstr("web"))));

  // A free port is taken: the server is switched on there.
  const int port = busy.local_endpoint().port;
  busy.close();
  PressAnswering(*form, "btnSure");
  EXPECT_THAT(journal_, ::testing::Contains("web on " + std::to_string(port)));
}

// Each line of the dialog's section names a component that takes its
// value, and the tabs show their pages' titles.
TEST_F(SysSettingsTest, BothLanguageFilesTranslateEveryLine) {
  auto form = Open();
  ForEachShippedLanguage([&form](const core::TLanguageFile& language) {
    ExpectSectionApplies(*form, language);
    QTabWidget* tabs = Find<QTabWidget>(*form, "PageControlSettings");
    for (int i = 0; i < tabs->count(); ++i)
      EXPECT_EQ(tabs->tabText(i), tabs->widget(i)->windowTitle());
  });
}

}  // namespace
}  // namespace kelvane::desktop::testing
