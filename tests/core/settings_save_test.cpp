// The settings dialog's rules without the dialog: port texts, the
// one-folder-per-file-system check, the keys a save writes and how they
// reach system.ini.
#include "core/config/settings_save.h"

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/config/auto_run.h"
#include "core/config/settings_checks.h"
#include "core/config/settings_file.h"
#include "core/db/call_log_db.h"
#include "core/db/db_probe.h"
#include "platform/desktop.h"
#include "platform/ini_file.h"
#include "platform/net_address.h"
#include "platform/secrets.h"
#include "platform/tcp_socket.h"
#include "temp_home.h"

namespace kelvane::core {
namespace {

using testing::TempHome;

// A port text and the number it stands for, or no value where the text must be refused.
struct PortCase {
  const char* text;
  std::optional<int> port;
};

class PortTextTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortTextTest, TakesOnlyOneTo65535) {
  // The text is printed in quotes, so that the empty and the blank case can be told apart in a
  // failure.
  EXPECT_EQ(ParsePort(GetParam().text), GetParam().port) << '"' << GetParam().text << '"';
}

// Blanks around the number and leading zeros are accepted, so "00080" is 80, but trailing letters
// are not. The two large values guard against cutting to 16 bits, where 65536 would turn into 0
// and 165532 into 34460, a port that looks valid.
INSTANTIATE_TEST_SUITE_P(Texts, PortTextTest,
                         ::testing::Values(PortCase{"", std::nullopt}, PortCase{"  ", std::nullopt},
                                           PortCase{"0", std::nullopt}, PortCase{"1", 1},
                                           PortCase{" 8083 ", 8083}, PortCase{"65535", 65535},
                                           PortCase{"65536", std::nullopt},
                                           PortCase{"165532", std::nullopt}, PortCase{"00080", 80},
                                           PortCase{"-1", std::nullopt},
                                           PortCase{"80a", std::nullopt}));

TEST(FolderFileSystemTest, TwoFoldersOnOneFileSystemAreFoundInOrder) {
  // Faked file systems: the first character of the folder names its device.
  const FileSystemProbe probe = [](const std::filesystem::path& p) -> std::optional<std::uint64_t> {
    // The paths begin with a slash, so the device letter is at index 1: "/a/rec" lies on device
    // 'a'.
    const std::string s = p.string();
    if (s.size() < 2 || s[1] == '?') return std::nullopt;  // cannot be told
    return static_cast<std::uint64_t>(s[1]);
  };
  EXPECT_EQ(FindSharedFileSystem({"/a/rec", "/b/rec", "/c/rec"}, probe), std::nullopt);
  // The result is a pair of positions counted from 0, here the first and the third folder.
  EXPECT_EQ(FindSharedFileSystem({"/a/rec", "/b/rec", "/a/other"}, probe),
            std::make_pair(std::size_t{0}, std::size_t{2}));
  // Two pairs match here, 0 with 3 and 1 with 2. The one that is complete first in list order is
  // reported.
  EXPECT_EQ(FindSharedFileSystem({"/a/1", "/b/1", "/b/2", "/a/2"}, probe),
            std::make_pair(std::size_t{1}, std::size_t{2}));
  // Two folders whose file system cannot be told do not count as sharing one.
  EXPECT_EQ(FindSharedFileSystem({"/?x", "/?y"}, probe), std::nullopt);
}

TEST(FolderFileSystemTest, AFolderStillToBeMadeLiesWhereItsParentIs) {
  TempHome home;
  const auto made = FileSystemOf(home.path());
  ASSERT_TRUE(made);
  // Neither "not" nor "yet" exists, so the answer has to come from the nearest parent that does.
  EXPECT_EQ(FileSystemOf(home.path() / "not" / "yet"), made);
  // Called without a probe, so this asks the real file system.
  EXPECT_TRUE(FindSharedFileSystem({home.path().string(), (home.path() / "later").string()}));
}

TEST(NumberListTest, SameTextOnlyIsTheSameNumber) {
  const std::vector<std::string> list = {"123", "555"};
  EXPECT_TRUE(ContainsNumber(list, "123"));
  // Numbers are compared as text, with no trimming and no dropping of leading zeros.
  EXPECT_FALSE(ContainsNumber(list, "0123"));
  EXPECT_FALSE(ContainsNumber(list, " 123"));
}

TEST(TrialBindTest, APortInUseIsRefusedAndAFreeOneTaken) {
  platform::TcpListener busy;
  ASSERT_FALSE(busy.listen({0x7f000001, 0}));
  // A true result is an error, so this means the port was refused.
  EXPECT_TRUE(TryBindTcpPort(busy.local_endpoint().port));
  // Read while the listener is still open, since the number is needed after the close.
  const int free_port = busy.local_endpoint().port;
  busy.close();
  EXPECT_FALSE(TryBindTcpPort(free_port));
  // The system would accept 0 as "any free port", so it has to be refused explicitly.
  EXPECT_TRUE(TryBindTcpPort(0));
}

// ---------------------------------------------------------------------------

std::set<std::string> KeysOf(const SettingsWritePlan& plan) {
  // Joins section and key, as in "DB/ConnMode". Being a set, it shows neither the order of the
  // entries nor a key that is planned twice.
  std::set<std::string> keys;
  for (const auto& e : plan.entries)
    keys.insert(e.section + "/" + e.key);
  return keys;
}

// The keys a save writes even when nothing was changed. The test below compares the whole set, so
// a key added to or dropped from these writes must be changed here too.
const std::set<std::string> kAlwaysKeys = {
    "CommonInfo/AutoRunEnable",
    "CommonInfo/AutoRunMode",
    "RecInfo/PolarityEnable",
    "RecInfo/NewRecPerHourt",
    "AlarmInfo/OfflineAlarmEnable",
    "AlarmInfo/DisconnAlarmEnable",
    "AlarmInfo/ByBuzzle",
    "AlarmInfo/ByMail",
    "AlarmInfo/MailToAddress",
    "AlarmInfo/MailFromAddress",
    "AlarmInfo/MailSubject",
    "AlarmInfo/MailContent",
    "AlarmInfo/SmtpAccount",
    "AlarmInfo/SmtpPassword",
    "AlarmInfo/SmtpServer",
    "AlarmInfo/SmtpPort",
    "AlarmInfo/MailInterval",
    "DB/ConnMode",
    "DB/ODBCDsn",
    "DB/ODBCUser",
    "DB/ODBCPass",
    "DB/ODBCIsMySql",
    "DB/ODBCIsOracle",
    "DB/LocalAccess",
    "DB/UserAccessPath",
    "DB/SqlSrvName",
    "DB/SqlSrvDBName",
    "DB/SqlSrvUser",
    "DB/SqlSrvPass",
    "DtmfInfo/LimitMaxLen",
    "DtmfInfo/MaxLen",
    "DtmfInfo/StopRecvWhenHookCtrl",
    "DtmfInfo/StopRecvSecs",
};

TEST(SettingsPlanTest, NothingChangedWritesOnlyTheAlwaysKeys) {
  const Settings current;
  SettingsEdit edit;
  edit.values = current;
  const SettingsWritePlan plan = PlanSettingsWrite(current, edit);
  EXPECT_EQ(KeysOf(plan), kAlwaysKeys);
  // None of the follow-up actions may be asked for either, such as restarting a server or clearing
  // backup flags.
  EXPECT_FALSE(plan.udp_server_changed || plan.tcp_server_changed || plan.web_enable_changed ||
               plan.web_port_changed || plan.backup_flags_cleared || plan.search_roots_changed);
  EXPECT_FALSE(plan.web_port_to_bind);
}

TEST(SettingsPlanTest, ModeKeysGoWithTheirModeAndChangedKeysWithTheirSection) {
  Settings current;
  // Each change below tests a different rule for choosing keys, and the untouched settings show
  // what must stay out.
  SettingsEdit edit;
  edit.values = current;
  // Mode 1 brings its start and stop keys into the plan together, so RecStopKey is written
  // although only RecStartKey was edited.
  edit.values.RecInfo.RecControlMode = 1;
  edit.values.RecInfo.RecStartKey = "*1";
  edit.values.RecInfo.PolarityEnable = true;  // only in mode 0
  // One changed value writes all three MsgServer keys, while the unchanged TcpMsgServer section is
  // left out.
  edit.values.MsgServer.LocalPort = 9000;
  // Switching web access on writes RunEnable only. The port did not change and is not written, but
  // it is still handed back as the port to bind.
  edit.values.WebAccessInfo.RunEnable = true;
  edit.values.RecInfo.RecCompressMode = 4;
  const SettingsWritePlan plan = PlanSettingsWrite(current, edit);
  const auto keys = KeysOf(plan);
  for (const char* key : {"RecInfo/RecControlMode", "RecInfo/RecStartKey", "RecInfo/RecStopKey",
                          "MsgServer/RunEnable", "MsgServer/LocalIP", "MsgServer/LocalPort",
                          "WebAccessInfo/RunEnable", "RecInfo/RecCompressMode"})
    EXPECT_TRUE(keys.count(key)) << key;
  for (const char* key :
       {"RecInfo/WPRecStartKey", "WebAccessInfo/RunPort", "TcpMsgServer/RunEnable"})
    EXPECT_FALSE(keys.count(key)) << key;
  // The edit asked for true, but the setting belongs to mode 0, so the plan turns it off again.
  EXPECT_FALSE(plan.settings.RecInfo.PolarityEnable);
  // Derived from the compress mode: 4 in the edit becomes format code 7 in the planned settings.
  EXPECT_EQ(plan.settings.RecordFormatCode, 7);
  EXPECT_TRUE(plan.udp_server_changed);
  EXPECT_FALSE(plan.tcp_server_changed);
  EXPECT_EQ(plan.web_port_to_bind, current.WebAccessInfo.RunPort);

  // Without the web tab the plan must leave its key alone, even though the edited value still
  // differs.
  edit.web_tab_present = false;
  const auto hidden = KeysOf(PlanSettingsWrite(current, edit));
  EXPECT_FALSE(hidden.count("WebAccessInfo/RunEnable"));
}

TEST(SettingsPlanTest, ClearingTheBackupDateClearsTheFlagsOnce) {
  Settings current;
  current.BackupInfo.LastBackupDate = "2024-05-06";
  SettingsEdit edit;
  edit.values = current;
  // A single blank counts as an empty date.
  edit.values.BackupInfo.LastBackupDate = " ";
  const SettingsWritePlan plan = PlanSettingsWrite(current, edit);
  EXPECT_TRUE(plan.backup_flags_cleared);
  EXPECT_TRUE(KeysOf(plan).count("BackupInfo/LastBackupDate"));
  // Saved again with the field still empty: nothing more.
  SettingsEdit again;
  // The planned settings serve as both the old and the new values, as they would in a second save.
  // The flags are cleared on the change from a date to none, not whenever the date is empty.
  again.values = plan.settings;
  EXPECT_FALSE(PlanSettingsWrite(plan.settings, again).backup_flags_cleared);
}

// Writes plans to a real system.ini in a temporary folder and reads them back. home_ is declared
// first because the other members take their paths from it, and so it is also destroyed last.
class SettingsWriteTest : public ::testing::Test {
 protected:
  platform::IniFile& Ini() {
    // Opened on first use and then kept, so writing and reading go through the same object. Mode
    // 0600 keeps the file readable by its owner only.
    if (!ini_) ini_ = std::make_unique<platform::IniFile>(home_.path() / "system.ini", 0600);
    return *ini_;
  }
  TempHome home_;
  platform::SecretBox secrets_{home_.path() / "secret.key"};
  std::unique_ptr<platform::IniFile> ini_;
};

TEST_F(SettingsWriteTest, PasswordsAreStoredProtectedAndHeadersLoseLineBreaks) {
  Settings current;
  SettingsEdit edit;
  edit.values = current;
  edit.values.WarnParams.SmtpPassword = "smtp secret";
  // The semicolon and the brace have a meaning in ODBC connection strings, so they must come back
  // unchanged.
  edit.values.DBInfo.ODBCPass = "odbc;secret}";
  // A line break would end the mail header and start another one. Removing it joins the two parts
  // into one address line.
  edit.values.WarnParams.MailToAddress = "a@example.com\r\nBcc: b@example.com";
  edit.values.WarnParams.MailSubject = "Alarm\nX-Injected: 1";
  // In the mail text a line break becomes one blank and is not dropped, so the words on both sides
  // stay apart.
  edit.values.WarnParams.MailContent = "line one\r\nline two";
  ASSERT_FALSE(WriteSettingsPlan(Ini(), secrets_, PlanSettingsWrite(current, edit)));

  const std::string stored = Ini().read_string("AlarmInfo", "SmtpPassword");
  EXPECT_TRUE(platform::SecretBox::is_protected(stored)) << stored;
  EXPECT_TRUE(platform::SecretBox::is_protected(Ini().read_string("DB", "ODBCPass")));
  // An empty password is stored as empty text and not as a protected value.
  EXPECT_EQ(Ini().read_string("DB", "SqlSrvPass"), "");
  EXPECT_EQ(Ini().read_string("AlarmInfo", "MailToAddress"), "a@example.comBcc: b@example.com");
  EXPECT_EQ(Ini().read_string("AlarmInfo", "MailSubject"), "AlarmX-Injected: 1");
  EXPECT_EQ(Ini().read_string("AlarmInfo", "MailContent"), "line one line two");

  // What the program reads back is the clear password.
  const LoadedSettings loaded = ReadSettings(Ini(), secrets_);
  // Reading needs the same SecretBox that protected the values on the way in.
  EXPECT_EQ(loaded.settings.WarnParams.SmtpPassword, "smtp secret");
  EXPECT_EQ(loaded.settings.DBInfo.ODBCPass, "odbc;secret}");
}

TEST_F(SettingsWriteTest, ARebuiltListLosesItsOldEntriesAndKeepsTheRoots) {
  // Three recording folders are to shrink to two. The search folders share their section with the
  // NewPath1 keys, so the rebuild cannot simply empty that section.
  Ini().write_many({{"RecDirInfo", "TotalDirNum", "3"},
                    {"RecDirInfo", "DirPath[1]", "/a"},
                    {"RecDirInfo", "DirPath[2]", "/b"},
                    {"RecDirInfo", "DirPath[3]", "/c"},
                    {"FindDirInfo", "TotalDirNum", "1"},
                    {"FindDirInfo", "DirPath[1]", "/old"},
                    {"FindDirInfo", "NewPath1Enable", "1"},
                    {"FindDirInfo", "NewPath1", "/root1"},
                    {"Other", "Kept", "yes"}});
  const LoadedSettings loaded = ReadSettings(Ini(), secrets_);
  SettingsEdit edit;
  edit.values = loaded.settings;
  // Giving a list a value makes the plan rebuild it, in the order given here.
  edit.RecordDirs = std::vector<std::string>{"/c", "/a"};
  edit.FindDirs = std::vector<std::string>{"/new"};
  ASSERT_FALSE(WriteSettingsPlan(Ini(), secrets_, PlanSettingsWrite(loaded.settings, edit)));

  const LoadedSettings after = ReadSettings(Ini(), secrets_);
  EXPECT_EQ(after.RecordDirs, (std::vector<std::string>{"/c", "/a"}));
  EXPECT_EQ(after.FindDirs, (std::vector<std::string>{"/new"}));
  // The new list ends at entry 2, so the old third entry has to be deleted and not just left
  // behind the new count.
  EXPECT_FALSE(Ini().has_key("RecDirInfo", "DirPath[3]"));
  EXPECT_TRUE(after.settings.NewSearchPathParams.NewPath1Enable);
  EXPECT_EQ(after.settings.NewSearchPathParams.NewPath1, "/root1");
  // Sections the plan does not touch keep their keys.
  EXPECT_EQ(Ini().read_string("Other", "Kept"), "yes");
}

TEST_F(SettingsWriteTest, TheMailTemplateReadsBackLineByLine) {
  // The empty line and the leading blanks are there because trimming or skipping would lose them.
  const std::vector<std::string> lines = {"Date: %date%", "", "    Line: %line%"};
  ASSERT_FALSE(WriteMailTemplate(home_.path() / "mailtemplate.txt", lines));
  EXPECT_EQ(ReadMailTemplate(home_.path() / "mailtemplate.txt"), lines);
}

}  // namespace
}  // namespace kelvane::core

namespace kelvane::core {
namespace {

// Start at logon in a private XDG config folder.
class AutoRunTest : public ::testing::Test {
 protected:
  AutoRunTest() {
    // Copied into a string, because the pointer from getenv may no longer be valid after setenv.
    // No value means that the variable was not set.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
    ::setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1);
  }
  ~AutoRunTest() override {
    // A variable that was not set before is removed again, since an empty one would not be the
    // same state.
    if (saved_)
      ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }
  // The path follows XDG_CONFIG_HOME, so this looks into the temporary folder and not at the
  // user's own entry.
  bool Entry() const { return std::filesystem::exists(platform::autostart_file()); }

  TempHome home_;
  std::optional<std::string> saved_;
};

TEST_F(AutoRunTest, TheEntryFollowsTheSetting) {
  struct Case {
    const char* what;
    bool entry_before;
    bool old_on;
    int old_mode;
    bool new_on;
    int new_mode;
    bool entry_after;
  };
  // The entry is touched only when the switch or the mode changes: a missing entry is not made
  // again while the setting stays on, and an existing one survives while it stays off. Mode 2
  // counts as switched on but gets no entry.
  const Case cases[] = {
      {"switched on", false, false, 0, true, 1, true},
      {"mode changed", true, true, 0, true, 1, true},
      {"unchanged leaves a missing entry alone", false, true, 1, true, 1, false},
      {"switched off", true, true, 1, false, 1, false},
      {"off stays off", true, false, 0, false, 0, true},
      {"a mode without an entry", false, false, 0, true, 2, false},
  };
  const std::filesystem::path program = "/opt/sorvic/bin/sorvic";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one folder, so each of them starts by removing what the one before left.
    platform::remove_autostart();
    if (c.entry_before) ASSERT_FALSE(platform::write_autostart(program));
    ApplyAutoRun(c.old_on, c.old_mode, c.new_on, c.new_mode, program);
    EXPECT_EQ(Entry(), c.entry_after);
    // The entry must start the program with -logon, whether ApplyAutoRun or the preparation above
    // wrote it.
    if (c.entry_after) EXPECT_THAT(*platform::read_autostart(), ::testing::HasSubstr("-logon"));
  }
}

TEST(DatabaseProbeTest, EachModeConnectsOrSaysWhy) {
  TempHome home;
  const platform::SecretBox secrets(home.path() / "secret.key");
  DbSettings file;
  file.ConnMode = 0;
  // Not even the System folder exists yet, which has to be reported as a missing file and not as a
  // failed connection.
  EXPECT_EQ(ProbeDatabase(home.path(), file, secrets), DbProbeResult::kFileMissing);
  std::filesystem::create_directories(home.path() / "System");
  {
    // Inserting a record creates the database file. The inner block closes this connection before
    // the probe opens its own.
    CallLogDb db(
        home.path(), [file] { return file; }, secrets, [](int, std::string_view) {});
    ACallLogInfo record;
    record.StartDate = "2024-01-01";
    ASSERT_EQ(db.InsertCallLog(record), 0);
  }
  EXPECT_EQ(ProbeDatabase(home.path(), file, secrets), DbProbeResult::kConnected);

  DbSettings odbc;
  odbc.ConnMode = 1;
  // A blank data source name and an unknown one both count as a failed connection; a missing file
  // is an answer for mode 0.
  odbc.ODBCDsn = "  ";
  EXPECT_EQ(ProbeDatabase(home.path(), odbc, secrets), DbProbeResult::kFailed);
  odbc.ODBCDsn = "NoSuchDataSource";
  EXPECT_EQ(ProbeDatabase(home.path(), odbc, secrets), DbProbeResult::kFailed);
}

}  // namespace
}  // namespace kelvane::core
