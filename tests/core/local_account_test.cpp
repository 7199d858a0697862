/*
 * Checks the local login: which rights each login state gives, and how passwords are stored,
 * compared and erased. Each change goes to the LocalAccount section of the ini file and to the
 * settings in memory, and the tests compare both sides. Calls that write return an error that is
 * false on success. Hashing is gradual: a password found in clear works until its first successful
 * login, or until any password is written.
 */
#include "core/access/local_account.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/access/local_rights.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/secrets.h"
#include "temp_home.h"

namespace kelvane::core {
namespace {

using testing::TempHome;

// Every combination of the login state against the rights it gives.
TEST(LocalRights, EachLoginStateGivesItsAccessAndTheChangeRule) {
  // The first four fields are the login state, the rest the expected answer; full stands for the
  // rights that are granted or refused together.
  struct Case {
    bool protection, logged_in;
    int role;
    bool permit_exit;
    bool locked, full, exit, search, changes;
  };
  const Case cases[] = {
      // protection off: everything, whatever the rest says
      {false, false, kAdministratorRole, false, false, true, true, true, true},
      {false, true, kAdministratorRole, true, false, true, true, true, true},
      {false, false, kViewerRole, false, false, true, true, true, true},
      // on, nobody logged in: the live view only; exit as permitted
      {true, false, kAdministratorRole, false, true, false, false, false, false},
      {true, false, kAdministratorRole, true, true, false, true, false, false},
      {true, false, kViewerRole, false, true, false, false, false, false},
      {true, false, kViewerRole, true, true, false, true, false, false},
      // an administrator: everything
      {true, true, kAdministratorRole, false, false, true, true, true, true},
      {true, true, kAdministratorRole, true, false, true, true, true, true},
      // a viewer: the search page and exit, no changes
      {true, true, kViewerRole, false, false, false, true, true, false},
      {true, true, kViewerRole, true, false, false, true, true, false},
  };
  for (const Case& c : cases) {
    const LocalLogin login{c.protection, c.logged_in, c.role, c.permit_exit};
    SCOPED_TRACE(::testing::Message()
                 << "protection " << c.protection << " logged in " << c.logged_in << " role "
                 << c.role << " permit exit " << c.permit_exit);
    const LocalAccess access = LocalAccessOf(login);
    EXPECT_EQ(access.locked, c.locked);
    EXPECT_EQ(access.exit, c.exit);
    EXPECT_EQ(access.search, c.search);
    // These seven rights follow one rule, so one expected value covers them all. Exit and search
    // have rules of their own and are checked above.
    for (bool item : {access.settings, access.data_files, access.record_path, access.account_menu,
                      access.pages, access.line_settings, access.log_delete})
      EXPECT_EQ(item, c.full);
    EXPECT_EQ(LocalChangesAllowed(login), c.changes);
  }
}

// Gives each test a fresh state with its own key and ini file, nobody logged in.
class LocalAccountTest : public ::testing::Test {
 protected:
  LocalAccountTest()
      : secrets_(home_.path() / "key" / "secret.key"),
        state_(home_.path() / "home", secrets_, clock_) {
    // A low count keeps hashing quick, and it has to be set before a test stores a password.
    state_.password_hash_iterations = 1000;
    EXPECT_FALSE(state_.InitGlobals());
  }

  // Writing the file alone would leave the old settings in memory, so they are loaded again at
  // once.
  void WriteIni(std::string_view text) {
    home_.Write("home/System/system.ini", text);
    state_.LoadSettings();
  }
  // Reads the file anew on each call, so it shows what was really saved, whatever the settings in
  // memory say.
  std::string Key(const char* key) {
    return platform::IniFile(state_.SystemIniPath()).read_string("LocalAccount", key);
  }
  const LocalAccountSection& Account() { return state_.SystemSettings.get()->LocalAccount; }

  TempHome home_;
  platform::ManualClock clock_;
  platform::SecretBox secrets_;
  CoreState state_;
};

TEST_F(LocalAccountTest, ProtectionOnStoresAHashAndKeepsTheOperatorLoggedIn) {
  ASSERT_FALSE(TurnLocalProtectionOn(state_, "  s3cret \t"));
  // Turning protection on logs the operator in, as the program would otherwise lock at that
  // moment.
  EXPECT_TRUE(state_.LocalLoggedIn.load());
  EXPECT_EQ(Key("Enable"), "1");
  // Only the administrator password is set; the viewer has none yet.
  EXPECT_EQ(Key("QueryPw"), "");
  const std::string stored = Key("Password");
  EXPECT_TRUE(platform::is_password_hash(stored));
  EXPECT_EQ(Account().Password, stored);
  EXPECT_TRUE(Account().Enable);
  struct stat st {};
  ASSERT_EQ(::stat(state_.SystemIniPath().c_str(), &st), 0);
  // The file holds password hashes, so only its owner may read or write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Passwords are trimmed before they are compared, and compared exactly.
  LogOutLocally(state_);
  // Wrong case, a missing letter, nothing and mere spaces are all refused.
  for (const char* wrong : {"S3cret", "s3cre", "", "   "})
    EXPECT_FALSE(LogInLocally(state_, kAdministratorRole, wrong)) << wrong;
  EXPECT_FALSE(state_.LocalLoggedIn.load());
  // The spaces are trimmed here as they were when the password was set, so both sides compare as
  // s3cret.
  EXPECT_TRUE(LogInLocally(state_, kAdministratorRole, " s3cret "));
  EXPECT_TRUE(state_.LocalLoggedIn.load());
  EXPECT_EQ(state_.LocalOperatorRole.load(), kAdministratorRole);

  // Two hashes of one password differ (their salts do).
  ASSERT_FALSE(SetLocalPassword(state_, kAdministratorRole, "s3cret"));
  EXPECT_NE(Key("Password"), stored);
  EXPECT_TRUE(platform::verify_password("s3cret", Key("Password")));
}

TEST_F(LocalAccountTest, AClearPasswordIsAcceptedOnceThenHashedInTheFile) {
  WriteIni("[LocalAccount]\nEnable=1\nPassword=admin-pw\nQueryPw=viewer-pw\n");
  // Each role is checked against its own password, so the viewer's does not open the administrator
  // role.
  EXPECT_FALSE(LogInLocally(state_, kAdministratorRole, "viewer-pw"));
  EXPECT_EQ(Key("Password"), "admin-pw");  // a failed check changes nothing

  // This login succeeds against clear text, and the hash then replaces it in the file and in
  // memory.
  EXPECT_TRUE(LogInLocally(state_, kViewerRole, "viewer-pw"));
  EXPECT_EQ(state_.LocalOperatorRole.load(), kViewerRole);
  EXPECT_TRUE(platform::is_password_hash(Key("QueryPw")));
  EXPECT_EQ(Account().QueryPw, Key("QueryPw"));
  // The login hashes only the password that was used; the other stays in clear.
  EXPECT_EQ(Key("Password"), "admin-pw");

  // Logging out keeps the role; the hashed password still logs in.
  LogOutLocally(state_);
  EXPECT_FALSE(state_.LocalLoggedIn.load());
  EXPECT_EQ(state_.LocalOperatorRole.load(), kViewerRole);
  // Loading again proves that the hash in the file, not just the one in memory, accepts the
  // password.
  state_.LoadSettings();
  EXPECT_TRUE(LogInLocally(state_, kViewerRole, "viewer-pw"));

  // Writing one password hashes the other one still found in clear.
  ASSERT_FALSE(SetLocalPassword(state_, kViewerRole, "new-viewer"));
  EXPECT_TRUE(platform::is_password_hash(Key("Password")));
  EXPECT_TRUE(platform::verify_password("admin-pw", Key("Password")));
  EXPECT_TRUE(platform::verify_password("new-viewer", Key("QueryPw")));
}

TEST_F(LocalAccountTest, NoViewerPasswordNeverLogsInAndProtectionOffErasesBoth) {
  ASSERT_FALSE(TurnLocalProtectionOn(state_, "admin"));
  LogOutLocally(state_);
  // With no viewer password stored every text fails, even the right one for the administrator.
  for (const char* typed : {"", " ", "admin"})
    EXPECT_FALSE(LogInLocally(state_, kViewerRole, typed)) << typed;
  // A stored empty value is no password, not one that matches an empty text.
  EXPECT_EQ(SetLocalPassword(state_, kViewerRole, "  "),
            std::make_error_code(std::errc::invalid_argument));
  EXPECT_EQ(TurnLocalProtectionOn(state_, ""), std::make_error_code(std::errc::invalid_argument));

  ASSERT_FALSE(SetLocalPassword(state_, kViewerRole, "viewer"));
  // Both passwords are erased, so turning protection on again needs a new one.
  ASSERT_FALSE(TurnLocalProtectionOff(state_));
  EXPECT_EQ(Key("Enable"), "0");
  EXPECT_EQ(Key("Password"), "");
  EXPECT_EQ(Key("QueryPw"), "");
  EXPECT_FALSE(Account().Enable);
  EXPECT_TRUE(Account().Password.empty());
  EXPECT_TRUE(Account().QueryPw.empty());
}

TEST_F(LocalAccountTest, ExitAndShutdownSwitchesAreSavedAlone) {
  WriteIni("[LocalAccount]\nEnable=1\nPassword=kept\n");
  // Saving a switch writes its own key and leaves even a clear password as it is, unlike
  // SetLocalPassword.
  ASSERT_FALSE(SavePermitExitWhenLogout(state_, true));
  ASSERT_FALSE(SaveClosePCWhenLogout(state_, true));
  EXPECT_EQ(Key("PermitExitWhenLogout"), "1");
  EXPECT_EQ(Key("ClosePCWhenLogout"), "1");
  EXPECT_EQ(Key("Password"), "kept");
  EXPECT_TRUE(Account().PermitExitWhenLogout);
  EXPECT_TRUE(Account().ClosePCWhenLogout);
  ASSERT_FALSE(SavePermitExitWhenLogout(state_, false));
  EXPECT_FALSE(Account().PermitExitWhenLogout);
}

// A change the file cannot take is reported and leaves the program as it was.
TEST_F(LocalAccountTest, AFailedWriteChangesNothing) {
  // A folder in place of the ini file makes every write fail, whatever rights the user running the
  // test has.
  std::filesystem::remove(state_.SystemIniPath());
  std::filesystem::create_directory(state_.SystemIniPath());
  // The error comes back as true, and the settings and login flag checked next show that memory is
  // changed only once the file is written.
  EXPECT_TRUE(TurnLocalProtectionOn(state_, "admin"));
  EXPECT_FALSE(Account().Enable);
  EXPECT_FALSE(state_.LocalLoggedIn.load());
  EXPECT_TRUE(SavePermitExitWhenLogout(state_, true));
  EXPECT_FALSE(Account().PermitExitWhenLogout);
}

}  // namespace
}  // namespace kelvane::core
