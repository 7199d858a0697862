/*
 * Tests how system.ini is loaded into Settings, corrected, and saved back, using a CoreState whose
 * home is a temporary folder. A typical test writes an ini text, loads it and checks the snapshot,
 * or the lists and counters that loading puts on the state itself. Save tests then read the file
 * again from disk, so they check what a later start would find. The SaveSettings tests load first,
 * and what the save does not own has to survive it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/config/settings_file.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/secrets.h"
#include "temp_home.h"

namespace kelvane::core {
namespace {

using testing::TempHome;

// GoogleTest builds a new fixture for every test, so no file, key or table row passes from one
// test to another.
class SettingsTest : public ::testing::Test {
 protected:
  // The key file and the program's home are sibling folders under the same temporary folder, so
  // the key is not part of the home that the tests fill.
  SettingsTest()
      : secrets_(home_.path() / "key" / "secret.key"),
        state_(home_.path() / "home", secrets_, clock_) {
    // A low iteration count keeps the hashing of account passwords quick.
    state_.password_hash_iterations = 1000;
    // A result that converts to true means failure, hence EXPECT_FALSE here and ASSERT_FALSE
    // around the saves. The ASSERT macros cannot be used in a constructor, so a failure here is
    // reported but the test body still runs.
    EXPECT_FALSE(state_.InitGlobals());
  }

  // The path is relative to the temporary folder, so it starts with "home/", the folder given to
  // state_. The text replaces the whole file.
  void WriteIni(std::string_view text) { home_.Write("home/System/system.ini", text); }
  // Loads from disk and returns the settings now held by the state. The shared pointer keeps that
  // object alive for the caller even when a later load puts another one in its place.
  std::shared_ptr<const Settings> Load() {
    state_.LoadSettings();
    return state_.SystemSettings.get();
  }
  // Makes a new object per call, so a check after a save does not depend on what an object from
  // before the save holds.
  platform::IniFile Ini() { return platform::IniFile(state_.SystemIniPath()); }

  // Members are built in this order, whatever the initialiser list says: home_ must exist before
  // secrets_ and state_ ask for its path, and state_ is given both the clock and the secret box.
  // Destruction runs backwards, so state_ goes first and the folder last.
  TempHome home_;
  platform::ManualClock clock_;
  platform::SecretBox secrets_;
  CoreState state_;
};

// No WriteIni here, so the values are pure defaults. Several of them are also the fallback for
// rejected input in the next test.
TEST_F(SettingsTest, MissingFileGivesDefaults) {
  auto s = Load();
  EXPECT_EQ(s->RecInfo.RecCompressMode, 1);
  EXPECT_EQ(s->RecordFormatCode, 1);
  EXPECT_EQ(s->RecInfo.RecControlMode, start_mode::kVoltage);
  EXPECT_EQ(s->RecInfo.RecStartKey, "");
  EXPECT_EQ(s->RecInfo.RecStopKey, "");
  EXPECT_EQ(s->LackSpaceInfo.MinDiskSpace, 50);
  EXPECT_EQ(s->WebAccessInfo.RunPort, 8083);
  EXPECT_EQ(s->MsgServer.LocalPort, 8860);
  EXPECT_EQ(s->TcpMsgServer.LocalPort, 8870);
  EXPECT_EQ(s->TcpMsgServer.AccessWord, "qormazu");
  EXPECT_TRUE(s->CommonInfo.ShowLangSelAtStart);
  EXPECT_TRUE(s->FuncControl.WebFuncEnable);
  EXPECT_EQ(s->LogLevel, 1);
  EXPECT_TRUE(s->RecLog.Enable);
  EXPECT_EQ(s->AutoDelHisDataInfo.StartTime, "01:00:00");
  EXPECT_EQ(s->AutoSeatingParams.DayTempID[0], -1);
  EXPECT_TRUE(s->MailTemplateLines.empty());
  // The sequence counter and the directory lists are held by the state, not by the Settings
  // snapshot.
  EXPECT_EQ(state_.CurrentSequence.load(), 1);
  EXPECT_TRUE(state_.RecordDirs.empty());
  // Loading never creates the file.
  EXPECT_FALSE(std::filesystem::exists(state_.SystemIniPath()));
}

// The cases share one home folder; since WriteIni replaces the file, no key of an earlier case
// reaches a later one.
TEST_F(SettingsTest, CorrectionsAndClamps) {
  struct Case {
    const char* ini;
    std::function<void(const Settings&)> check;
  };
  // An out-of-range number falls back to the default, not to the nearest limit: FontSize 20 gives
  // 8, just as 7 does, while 14 is kept. RecordFormatCode is derived from the compress mode: 1
  // gives 1, 3 gives 6 and 4 gives 7. Numbers may be hexadecimal, so port 0x50 is 5 * 16 = 80.
  const Case cases[] = {
      {"[RecInfo]\nRecCompressMode=9\n",
       [](const Settings& s) {
         // The code is derived after the correction: 9 first becomes 1, and 1 then gives format
         // code 1.
         EXPECT_EQ(s.RecInfo.RecCompressMode, 1);
         EXPECT_EQ(s.RecordFormatCode, 1);
       }},
      {"[RecInfo]\nRecCompressMode=3\n",
       [](const Settings& s) { EXPECT_EQ(s.RecordFormatCode, 6); }},
      {"[RecInfo]\nRecCompressMode=4\n",
       [](const Settings& s) { EXPECT_EQ(s.RecordFormatCode, 7); }},
      {"[RecInfo]\nRecControlMode=7\n",
       [](const Settings& s) { EXPECT_EQ(s.RecInfo.RecControlMode, start_mode::kVoltage); }},
      {"[RecInfo]\nRecControlMode=-1\n",
       [](const Settings& s) { EXPECT_EQ(s.RecInfo.RecControlMode, start_mode::kVoltage); }},
      {"[RecInfo]\nRecControlMode=5\n",
       [](const Settings& s) { EXPECT_EQ(s.RecInfo.RecControlMode, start_mode::kContinuous); }},
      {"[FontInfo]\nFontSize=20\n", [](const Settings& s) { EXPECT_EQ(s.FontSize, 8); }},
      {"[FontInfo]\nFontSize=7\n", [](const Settings& s) { EXPECT_EQ(s.FontSize, 8); }},
      {"[FontInfo]\nFontSize=14\n", [](const Settings& s) { EXPECT_EQ(s.FontSize, 14); }},
      {"[SessionIDInfo]\nSystemID=ABCDEFGHIJKLMNOPQRSTUVWXY\n",
       [](const Settings& s) { EXPECT_EQ(s.SessionIDInfo.SystemID, "ABCDEFGHIJKLMNOPQRST"); }},
      // Twenty-two Chinese characters: the cut counts characters, not bytes.
      {"[SessionIDInfo]\nSystemID=一二三四五六七八九十一二三四五六七八九十一二\n",
       [](const Settings& s) {
         // Twenty characters remain, as with the 25 letters above. They take three bytes each in
         // UTF-8, so a cut at 20 bytes would keep six characters and two bytes of the seventh.
         EXPECT_EQ(s.SessionIDInfo.SystemID, "一二三四五六七八九十一二三四五六七八九十");
       }},
      {"[AutoDelHisDataInfo]\nFuncVisible=0\nAutoDelEnable=1\n",
       [](const Settings& s) { EXPECT_FALSE(s.AutoDelHisDataInfo.AutoDelEnable); }},
      {"[AutoDelHisDataInfo]\nFuncVisible=1\nAutoDelEnable=1\n",
       [](const Settings& s) { EXPECT_TRUE(s.AutoDelHisDataInfo.AutoDelEnable); }},
      // bool: any non-zero number is true; not a number gives the default.
      {"[FuncControl]\nPhoneBookEnable=5\nWebFuncEnable=yes\n",
       [](const Settings& s) {
         EXPECT_TRUE(s.FuncControl.PhoneBookEnable);
         // The default is true, so reading "yes" as the number 0 would fail here.
         EXPECT_TRUE(s.FuncControl.WebFuncEnable);
       }},
      {"[WebAccessInfo]\nRunPort=0x50\n",
       [](const Settings& s) { EXPECT_EQ(s.WebAccessInfo.RunPort, 80); }},
      {"[LogLevel]\nlevel=3\n[RecLog]\nEnable=0\nFileType=1\n",
       [](const Settings& s) {
         EXPECT_EQ(s.LogLevel, 3);
         EXPECT_FALSE(s.RecLog.Enable);
         EXPECT_EQ(s.RecLog.FileType, 1);
       }},
      // The seven day keys are numbered 2 to 8: a key numbered 1 is not read.
      {"[AutoSeatingInfo]\nDay1TempID=5\nDay8TempID=9\nTS4TempID=3\nTS4From=08:00:00\n",
       [](const Settings& s) {
         // Key DayN goes to index N - 2: Day8TempID lands in [6], and Day1TempID=5 leaves [0] at
         // its default of -1. The TS keys count from 1, so TS4 is TimeSec[3].
         EXPECT_EQ(s.AutoSeatingParams.DayTempID[0], -1);
         EXPECT_EQ(s.AutoSeatingParams.DayTempID[6], 9);
         EXPECT_EQ(s.AutoSeatingParams.TimeSec[3].TempID, 3);
         EXPECT_EQ(s.AutoSeatingParams.TimeSec[3].From, "08:00:00");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    WriteIni(c.ini);
    // The temporary shared pointer lives until the end of this statement, so the reference stays
    // valid for the whole check.
    c.check(*Load());
  }
}

TEST_F(SettingsTest, ListsSkipMissingAndBlankEntries) {
  // DirPath[1] has spaces to trim and DirPath[2] is absent; in the second section an entry of only
  // spaces counts as blank. Callee3 lies beyond Count=2, and Callee01 is a different key from
  // Callee1, so 130 and 999 must not appear.
  WriteIni(
      "[RecDirInfo]\nTotalDirNum=3\nDirPath[1]= /rec/one \nDirPath[3]=/rec/three\n"
      "[FindDirInfo]\nTotalDirNum=2\nDirPath[1]=   \nDirPath[2]=old\\find\n"
      "NewPath1Enable=1\nNewPath1=old\\extra\n"
      "[DisableRecCalleesInfo]\nCount=2\ncallee2=120\nCallee1=110\nCallee3=130\nCallee01=999\n");
  Load();
  EXPECT_EQ(state_.RecordDirs, (std::vector<std::string>{"/rec/one", "/rec/three"}));
  // Backslashes in a path become slashes on loading.
  EXPECT_EQ(state_.FindDirs, (std::vector<std::string>{"old/find"}));
  // Key names match regardless of case, and the order follows the entry number, not the file:
  // callee2 stands first in the text, yet 110 comes before 120.
  EXPECT_EQ(state_.ForbiddenNumbers, (std::vector<std::string>{"110", "120"}));
  EXPECT_TRUE(state_.SystemSettings.get()->NewSearchPathParams.NewPath1Enable);
  EXPECT_EQ(state_.SystemSettings.get()->NewSearchPathParams.NewPath1, "old/extra");
}

TEST_F(SettingsTest, AHugeCountReadsOnlyTheEntriesThatExist) {
  // The count is the largest 32-bit signed int, so trying every number up to it would take far too
  // long, and a loop counter could overflow. Entry 2147483 is written before entry 1 to show that
  // the result is sorted by number.
  WriteIni("[RecDirInfo]\nTotalDirNum=2147483647\nDirPath[2147483]=/far\nDirPath[1]=/near\n");
  Load();
  EXPECT_EQ(state_.RecordDirs, (std::vector<std::string>{"/near", "/far"}));
}

TEST_F(SettingsTest, MailTemplateLines) {
  home_.Write("home/System/mailtemplate.txt", "Dear %s,\r\n\r\nrecording attached\n");
  // Both CR LF and a bare LF end a line. The blank line in the middle is kept, but the final LF
  // does not add an empty fourth entry.
  EXPECT_EQ(Load()->MailTemplateLines,
            (std::vector<std::string>{"Dear %s,", "", "recording attached"}));
}

TEST_F(SettingsTest, ExitSaveWritesRunTimeKeysAndKeepsOthers) {
  WriteIni("; operator's note\n[RecInfo]\nRecControlMode=2\n[SessionIDInfo]\nCurrentSequence=17\n");
  Load();
  EXPECT_EQ(state_.CurrentSequence.load(), 17);
  state_.CurrentSequence = 42;
  // Changes the settings in memory only; the file gets them with the save below.
  state_.SystemSettings.update([](Settings& s) {
    s.CommonInfo.LangName = "English";
    s.ViewStyle.ChanViewMode = 0;
    s.SimpleStat.ObjectBy = 1;
  });
  ASSERT_FALSE(state_.SaveSettings());
  // The default of -1 in the reads below differs from the expected numbers, so a key that was not
  // written cannot pass.
  auto ini = Ini();
  EXPECT_EQ(ini.read_string("CommonInfo", "LangName"), "English");
  EXPECT_EQ(ini.read_int("ViewStyle", "ChanViewMode", -1), 0);
  EXPECT_EQ(ini.read_int("SimpleStat", "ObjectBy", -1), 1);
  EXPECT_EQ(ini.read_int("SessionIDInfo", "CurrentSequence", -1), 42);
  // Nothing changed this key at run time, so the operator's value must outlive the save.
  EXPECT_EQ(ini.read_int("RecInfo", "RecControlMode", -1), 2);
  EXPECT_NE(home_.Read("home/System/system.ini").find("; operator's note"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(state_.SystemIniPath().c_str(), &st), 0);
  // The mask drops the file type bits; what is left must be read and write for the owner alone, as
  // the file can hold passwords.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Bytes that no encoding reads (here in a comment, in a key of a section the
// save writes to and in a section of the user's own) stay as they were.
TEST_F(SettingsTest, ExitSaveKeepsLinesItDoesNotWriteByteForByte) {
  // A first save from an empty file yields the sections and keys the program writes itself. The
  // second save then has no lines to add, and its result can be predicted exactly.
  WriteIni("");
  Load();
  ASSERT_FALSE(state_.SaveSettings());
  const std::string saved = home_.Read("home/System/system.ini");
  const std::string sequence = "CurrentSequence=" + std::to_string(state_.CurrentSequence.load());
  // These two must stop the test: the replace calls below would throw on a position of npos.
  ASSERT_NE(saved.find("[CommonInfo]\n"), std::string::npos);
  ASSERT_NE(saved.find(sequence), std::string::npos);

  // The string is split after \xFF because a hex escape takes in all hex digits that follow, and
  // "c" and "d" are hex digits. The first comment line mixes bad bytes with valid UTF-8.
  std::string before = "; operator's note \xFF\xFE\x80 \xE5\xA4\x87\xE6\xB3\xA8\n" + saved +
                       "[Custom]\nOwnKey=ab\xFF"
                       "cd\n";
  // 13 is the length of "[CommonInfo]" plus its line feed. The header is put back with a foreign
  // key right below it.
  before.replace(before.find("[CommonInfo]\n"), 13, "[CommonInfo]\nNote=\xC3(\x80 kept\n");
  WriteIni(before);
  Load();
  // The counter must differ from the loaded one, or a save that wrote nothing would pass as well.
  state_.CurrentSequence = state_.CurrentSequence.load() + 5;
  ASSERT_FALSE(state_.SaveSettings());

  // Only the sequence line may differ, so comparing the whole file also catches reordered lines,
  // changed line ends and re-encoded bytes.
  std::string expected = before;
  expected.replace(expected.find(sequence), sequence.size(),
                   "CurrentSequence=" + std::to_string(state_.CurrentSequence.load()));
  EXPECT_EQ(home_.Read("home/System/system.ini"), expected);
}

TEST_F(SettingsTest, ClearPasswordsAreAcceptedAndSavedProtected) {
  // Two kinds of password: those for mail and database must be readable again, while the local
  // account ones need only be verified. SqlSrvPass is present but empty.
  WriteIni(
      "[AlarmInfo]\nSmtpPassword=mail-secret\n[DB]\nODBCPass=odbc-secret\nSqlSrvPass=\n"
      "[LocalAccount]\nPassword=admin-pw\nQueryPw=viewer-pw\n");
  auto s = Load();
  EXPECT_EQ(s->WarnParams.SmtpPassword, "mail-secret");
  EXPECT_EQ(s->DBInfo.ODBCPass, "odbc-secret");
  ASSERT_FALSE(state_.SaveSettings());

  const std::string file = home_.Read("home/System/system.ini");
  // Searches the whole file, so a clear copy left under another key or in a comment would be found
  // too.
  for (const char* clear : {"mail-secret", "odbc-secret", "admin-pw", "viewer-pw"})
    EXPECT_EQ(file.find(clear), std::string::npos) << clear;
  auto ini = Ini();
  EXPECT_TRUE(platform::SecretBox::is_protected(ini.read_string("AlarmInfo", "SmtpPassword")));
  // An empty password stays an empty value and is not turned into a protected one.
  EXPECT_EQ(ini.read_string("DB", "SqlSrvPass"), "");
  // Account passwords are stored so that they can be checked against a candidate, and the test
  // never reads them back.
  EXPECT_TRUE(platform::verify_password("admin-pw", ini.read_string("LocalAccount", "Password")));
  EXPECT_TRUE(platform::verify_password("viewer-pw", ini.read_string("LocalAccount", "QueryPw")));

  // The next start decrypts them; a second save leaves them as they are.
  s = Load();
  EXPECT_EQ(s->WarnParams.SmtpPassword, "mail-secret");
  EXPECT_EQ(s->DBInfo.ODBCPass, "odbc-secret");
  // Taken before the second save and compared as stored text, so protecting an already protected
  // value again would show.
  const std::string protected_value = ini.read_string("DB", "ODBCPass");
  ASSERT_FALSE(state_.SaveSettings());
  EXPECT_EQ(Ini().read_string("DB", "ODBCPass"), protected_value);
}

// Writes straight to the ini file without going through the state. It uses the same secrets_ as
// state_, which is why Load can decrypt the result.
TEST_F(SettingsTest, DialogWritesConnectionPasswordsProtected) {
  auto ini = Ini();
  ASSERT_FALSE(WriteProtectedPassword(ini, secrets_, "DB", "SqlSrvPass", "s3cret"));
  ASSERT_FALSE(WriteProtectedPassword(ini, secrets_, "AlarmInfo", "SmtpPassword", ""));
  EXPECT_EQ(home_.Read("home/System/system.ini").find("s3cret"), std::string::npos);
  EXPECT_EQ(Load()->DBInfo.SqlSrvPass, "s3cret");
  // The default "x" tells a key stored with an empty value from a missing key.
  EXPECT_EQ(Ini().read_string("AlarmInfo", "SmtpPassword", "x"), "");
}

TEST_F(SettingsTest, PasswordThatDoesNotDecryptLoadsEmptyAndIsKept) {
  // A second box with its own key file makes a value that is well formed but that secrets_ cannot
  // decrypt.
  platform::SecretBox other(home_.path() / "other" / "secret.key");
  const std::string foreign = other.protect("elsewhere").value();
  WriteIni("[DB]\nSqlSrvPass=" + foreign + "\n");
  EXPECT_EQ(Load()->DBInfo.SqlSrvPass, "");
  ASSERT_FALSE(state_.SaveSettings());
  // The loaded value is empty, so a save that simply wrote back what is in memory would destroy
  // the stored password.
  EXPECT_EQ(Ini().read_string("DB", "SqlSrvPass"), foreign);
}

TEST_F(SettingsTest, DevEnableSavedLoadedAndErasedAfterDeviceListEdit) {
  // Three rows are in use; the middle one has no name and therefore no key to be saved under.
  state_.BoardTable.BoardCount = 3;
  state_.BoardTable.rows[0].Name = "127.0.0.10";
  state_.BoardTable.rows[1].Name = "";
  state_.BoardTable.rows[2].Name = "127.0.0.12";
  state_.BoardTable.rows[2].DevEnable = false;
  ASSERT_FALSE(state_.SaveDevEnable());
  EXPECT_EQ(Ini().keys("DevEnable"), (std::vector<std::string>{"127.0.0.10", "127.0.0.12"}));

  // Set to the opposite of what was saved, so the false expected below can only come from the
  // file.
  state_.BoardTable.rows[2].DevEnable = true;
  state_.LoadDevEnable();
  EXPECT_TRUE(state_.BoardTable.rows[0].DevEnable);
  EXPECT_TRUE(state_.BoardTable.rows[1].DevEnable);
  EXPECT_FALSE(state_.BoardTable.rows[2].DevEnable);

  // With this flag set, the save removes the stored keys instead of writing them.
  state_.DeviceListChanged = true;
  ASSERT_FALSE(state_.SaveDevEnable());
  EXPECT_TRUE(Ini().keys("DevEnable").empty());
  state_.LoadDevEnable();
  // The row was false before this load, so a board without a key is actively set to enabled, not
  // just left alone.
  EXPECT_TRUE(state_.BoardTable.rows[2].DevEnable);
}

TEST_F(SettingsTest, AutoSeatingRoundTrip) {
  AAutoSeatingParams p;
  p.AutoApply = true;
  p.ByDaysOfWeek = true;
  // Only the second of the time sections is filled, so a shift by one in the TS key numbers would
  // show.
  p.TimeSec[1] = ATimeSecSeating{true, "08:30:00", "12:00:00", 4};
  // Seven different values, so a day stored under a wrong number is noticed: index 0 goes to
  // Day2TempID and index 6 to Day8TempID.
  p.DayTempID = {1, 2, 3, 4, 5, 6, 7};
  ASSERT_FALSE(state_.SaveAutoSeating(p));
  EXPECT_EQ(Ini().read_int("AutoSeatingInfo", "Day2TempID", -9), 1);
  EXPECT_FALSE(Ini().has_key("AutoSeatingInfo", "Day1TempID"));
  // Goes through the file again, which proves that writer and reader number the keys alike.
  auto s = Load();
  EXPECT_TRUE(s->AutoSeatingParams.AutoApply);
  EXPECT_TRUE(s->AutoSeatingParams.ByDaysOfWeek);
  EXPECT_EQ(s->AutoSeatingParams.TimeSec[1].From, "08:30:00");
  EXPECT_EQ(s->AutoSeatingParams.TimeSec[1].TempID, 4);
  EXPECT_EQ(s->AutoSeatingParams.DayTempID[6], 7);
}

}  // namespace
}  // namespace kelvane::core
