// The web login, its sessions and the session check, over real HTTP on
// 127.0.0.1 against a real Users.dat made through the accounts store.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "core/accounts/user_rights.h"
#include "core/accounts/users_table.h"
#include "platform/clock.h"
#include "web/login_handlers.h"
#include "web/login_throttle.h"
#include "web/request_dispatcher.h"
#include "web/session_table.h"
#include "web/web_login.h"
#include "web/web_request.h"
#include "web_test_server.h"

namespace kelvane::web {
namespace {

using namespace std::chrono_literals;

// LoadEnglish stores this as the WebLogonFailed text and the failing logins search reply bodies
// for it, so what the server shows and what the tests expect come from one constant.
constexpr std::string_view kFailureText = "Wrong user name or password!";

using web_test::Browser;

// Sorvic's web login on a home folder of its own, with a manual clock.
class LoginSessionsTest : public web_test::WebServerTest {
 protected:
  // The texts and the page handler are set before StartServer, so no request can arrive while
  // either of them is still being changed.
  LoginSessionsTest() : WebServerTest("kelvane-web-login") {
    LoadEnglish();
    // A page behind the session check that tells whose session it found.
    dispatcher_.Register(WebAction::SearchPage,
                         [](const WebRequest&, const WebSession* session, WebResponse& response) {
                           // The session pointer is used without a null test. The handler relies
                           // on the session check running first: a request without a valid session
                           // must get the "not logged on" page and never reach this body.
                           response.body = "session of " + session->user_name + " in slot " +
                                           std::to_string(session->slot);
                         });
    StartServer();
  }

  void LoadEnglish() {
    // The tests recognise pages and log lines by these texts, so a change of wording here has to
    // be matched in the searches below.
    state_.Texts.update([](core::MessageTexts& texts) {
      texts[core::TextId::WebLogonFailed] = std::string(kFailureText);
      texts[core::TextId::WebReachMaxConn] = "maximum of connections";
      texts[core::TextId::WebNotLogonYet] = "not logged on";
      // The log tests search only for the part up to "failed to log in"; what fills the second %s
      // is not compared.
      texts[core::TextId::WebLogLogonFail] = "User [%s] failed to log in - %s";
      texts[core::TextId::WebLogLogonSucc] = "User [%s] logged in";
      texts[core::TextId::WebLogLogout] = "User [%s] logged out";
    });
  }

  // An account with the view right (else the search right only).
  void AddUser(const std::string& name, const std::string& password, bool view = true) {
    // The view right decides the landing page after a login: with it the tests expect
    // /ChannelsState.html, without it /Search.html.
    core::UserRow row;
    row.UserName = name;
    row.ViewRight = view ? "yes" : "";
    row.SearchRight = "all";
    SaveUser(row, password);
  }

  // The page behind the session check, as `browser` sees it.
  std::string Protected(Browser& browser) {
    // A request that gets no reply at all yields "no reply", so a comparison fails with a readable
    // value instead of reading an empty result.
    const auto result = browser.Get("/Search.html");
    return result ? result->body : "no reply";
  }

  // Reads the session table directly instead of asking over HTTP, so that counting does not itself
  // touch a session. A slot counts as taken while its RemoteIP is not empty.
  std::size_t SlotsInUse() const {
    std::size_t used = 0;
    for (std::size_t i = 0; i < kWebSessionSlots; ++i) {
      if (!sessions_.Slot(i).RemoteIP.empty()) ++used;
    }
    return used;
  }

  // Moves the manual clock that the server's timeouts are tested with, so an hour passes without
  // any waiting.
  void Advance(std::chrono::seconds by) { clock_.set_now(clock_.now() + by); }
};

// Matches the WebNotLogonYet text from LoadEnglish, which is how a test tells a refused session
// from the handler's "session of" body.
bool IsNotLoggedOn(const std::string& page) {
  return page.find("not logged on") != std::string::npos;
}

// The second login writes the name in capitals and still has to land in the first one's session.
// Both pages then show "alice", the spelling of the account and not the one that was typed.
TEST_F(LoginSessionsTest, SameNameFromTwoBrowsersSharesOneSlotAndToken) {
  AddUser("alice", "secret");
  Browser first = NewBrowser();
  Browser second = NewBrowser();
  const auto a = first.LogOn("alice", "secret");
  const auto b = second.LogOn("ALICE", "secret");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->status, 302);
  EXPECT_EQ(a->get_header_value("Location"), "/ChannelsState.html");
  EXPECT_EQ(b->status, 302);
  EXPECT_EQ(first.cookies["SessionToken"], second.cookies["SessionToken"]);
  // 32 hexadecimal digits carry 128 bits.
  EXPECT_EQ(first.cookies["SessionToken"].size(), 32u);
  EXPECT_EQ(SlotsInUse(), 1u);
  EXPECT_EQ(Protected(first), "session of alice in slot 0");
  EXPECT_EQ(Protected(second), "session of alice in slot 0");
}

// Eight logins race for one name. If looking up the name and taking a slot were not one step, two
// threads could each find no session and take a slot of their own.
TEST_F(LoginSessionsTest, ConcurrentLoginsOfOneNameShareOneSlot) {
  AddUser("alice", "secret");
  constexpr int kBrowsers = 8;
  // Sized before the threads start, so each thread writes its own element and the vector never
  // reallocates; no lock is needed.
  std::vector<std::string> tokens(kBrowsers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kBrowsers; ++i) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] {
      Browser browser = NewBrowser();
      if (browser.LogOn("alice", "secret")) tokens[i] = browser.cookies["SessionToken"];
    });
  }
  for (auto& thread : threads)
    thread.join();
  // A login without a reply leaves its string empty, which would show up as a second member of the
  // set. If all of them failed, the set would still have one member, and the length check on the
  // next line catches that.
  EXPECT_EQ(std::set<std::string>(tokens.begin(), tokens.end()).size(), 1u);
  EXPECT_EQ(tokens.front().size(), 32u);
  EXPECT_EQ(SlotsInUse(), 1u);
}

TEST_F(LoginSessionsTest, CookiesAreHostOnlyHttpOnlyAndStrict) {
  AddUser("alice", "secret");
  Browser browser = NewBrowser();
  ASSERT_TRUE(browser.LogOn("alice", "secret"));
  // One line for UserName and one for SessionToken.
  ASSERT_EQ(browser.set_cookie_lines.size(), 2u);
  for (const auto& line : browser.set_cookie_lines) {
    EXPECT_NE(line.find("; Path=/"), std::string::npos) << line;
    EXPECT_NE(line.find("; HttpOnly"), std::string::npos) << line;
    EXPECT_NE(line.find("; SameSite=Strict"), std::string::npos) << line;
    // A cookie without a Domain attribute goes back only to the host that set it, not to its
    // subdomains.
    EXPECT_EQ(line.find("Domain"), std::string::npos) << line;
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  }
}

// The user name travels in a cookie, where ";" ends a pair and "=" splits it, and where "50%41"
// would come back as "50A" if it were decoded without having been encoded. Each name has to
// survive the round trip unchanged.
TEST_F(LoginSessionsTest, NamesOutsideTheCookieCharacterSetLeadBackToTheirSession) {
  for (const std::string name : {"张 三", "a;b=c", "50%41", "x\"y", "!41"}) {
    AddUser(name, "pw");
    Browser browser = NewBrowser();
    const auto result = browser.LogOn(name, "pw");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 302) << name;
    // Position 0 means that the body starts with this text. The slot number is left out of the
    // comparison because the earlier names still hold their sessions, so it grows with each round.
    EXPECT_EQ(Protected(browser).find("session of " + name), 0u) << name;
  }
}

TEST_F(LoginSessionsTest, TheThirtySecondUserGetsTheMaximumConnectionsPage) {
  std::vector<Browser> browsers;
  // The bound is inclusive: this makes one account and one browser more than there are slots. The
  // next loop logs on all but the last, which fills the table.
  for (std::size_t i = 0; i <= kWebSessionSlots; ++i) {
    AddUser("user" + std::to_string(i), "pw");
    browsers.push_back(NewBrowser());
  }
  for (std::size_t i = 0; i < kWebSessionSlots; ++i) {
    const auto result = browsers[i].LogOn("user" + std::to_string(i), "pw");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 302) << i;
  }
  const auto last = browsers.back().LogOn("user" + std::to_string(kWebSessionSlots), "pw");
  ASSERT_TRUE(last);
  // A full table is answered with an ordinary page: status 200, no redirect and no cookies.
  EXPECT_EQ(last->status, 200);
  EXPECT_NE(last->body.find("maximum of connections"), std::string::npos);
  EXPECT_TRUE(browsers.back().cookies.empty());
  // The sessions in use are not disturbed.
  EXPECT_EQ(Protected(browsers.front()), "session of user0 in slot 0");
  EXPECT_EQ(SlotsInUse(), kWebSessionSlots);
}

TEST_F(LoginSessionsTest, AnIdleSessionEndsAtExactly3600SecondsOnAnyonesRequest) {
  AddUser("alice", "a");
  AddUser("bob", "b");
  Browser alice = NewBrowser();
  Browser bob = NewBrowser();
  ASSERT_TRUE(alice.LogOn("alice", "a"));
  ASSERT_TRUE(bob.LogOn("bob", "b"));
  ASSERT_EQ(SlotsInUse(), 2u);

  // Bob's request at 3599 s renews his own session only. Alice has been idle since 0 s and is one
  // second short of the limit.
  Advance(3599s);
  EXPECT_EQ(Protected(bob), "session of bob in slot 1");
  // Looks into the table because a request from alice would renew her session and spoil the next
  // step.
  EXPECT_EQ(sessions_.Slot(0).Rights.UserName, "alice");

  Advance(1s);  // alice idle for 3600 s, bob for 1 s
  // Bob's request is what clears alice's slot: the slot is already empty on the next line, before
  // alice sends anything.
  EXPECT_EQ(Protected(bob), "session of bob in slot 1");
  EXPECT_TRUE(sessions_.Slot(0).RemoteIP.empty());
  EXPECT_TRUE(IsNotLoggedOn(Protected(alice)));
}

// The function builds the token to send from the user's own token and another user's. The name
// becomes the test's suffix, so it must be unique and made of letters, digits or underscores.
struct TokenCase {
  const char* name;
  std::string (*token)(const std::string& own, const std::string& other);
};

class RefusedTokenTest : public LoginSessionsTest,
                         public ::testing::WithParamInterface<TokenCase> {};

TEST_P(RefusedTokenTest, IsTheNotLoggedOnPage) {
  AddUser("alice", "a");
  AddUser("bob", "b");
  Browser alice = NewBrowser();
  Browser bob = NewBrowser();
  ASSERT_TRUE(alice.LogOn("alice", "a"));
  ASSERT_TRUE(bob.LogOn("bob", "b"));
  const std::string own = alice.cookies["SessionToken"];
  // Only the token changes; the UserName cookie still says alice. "AnotherUsers" therefore sends a
  // live token of bob under alice's name, which must not open either session.
  alice.cookies["SessionToken"] = GetParam().token(own, bob.cookies["SessionToken"]);
  EXPECT_TRUE(IsNotLoggedOn(Protected(alice)));
  // The real owner is not disturbed.
  alice.cookies["SessionToken"] = own;
  EXPECT_EQ(Protected(alice), "session of alice in slot 0");
}

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char can hold.
std::string Upper(std::string text) {
  for (auto& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// "Prefix" and "Longer" fail a check that compares only the shorter length, and "OtherCase" fails
// one that ignores case. "Wrong" has the right length and alphabet, so only its value is at fault.
INSTANTIATE_TEST_SUITE_P(
    Tokens, RefusedTokenTest,
    ::testing::Values(
        TokenCase{"Wrong",
                  [](const std::string&, const std::string&) { return std::string(32, '0'); }},
        TokenCase{"Empty", [](const std::string&, const std::string&) { return std::string(); }},
        TokenCase{"Prefix",
                  [](const std::string& own, const std::string&) { return own.substr(0, 16); }},
        TokenCase{"Longer", [](const std::string& own, const std::string&) { return own + "0"; }},
        TokenCase{"OtherCase",
                  [](const std::string& own, const std::string&) { return Upper(own); }},
        TokenCase{"AnotherUsers",
                  [](const std::string&, const std::string& other) { return other; }}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers session fixation: a token that somebody put into the browser before the login must not
// become the session's token. The login has to issue a fresh one, and the planted one must stay
// useless after it.
TEST_F(LoginSessionsTest, APlantedTokenIsNeverAdopted) {
  AddUser("alice", "a");
  const std::string planted(32, 'a');
  Browser victim = NewBrowser();
  victim.cookies["UserName"] = "alice";
  victim.cookies["SessionToken"] = planted;
  EXPECT_TRUE(IsNotLoggedOn(Protected(victim)));
  ASSERT_TRUE(victim.LogOn("alice", "a"));
  EXPECT_NE(victim.cookies["SessionToken"], planted);
  EXPECT_EQ(sessions_.Slot(0).Token, victim.cookies["SessionToken"]);

  Browser attacker = NewBrowser();
  attacker.cookies["UserName"] = "alice";
  attacker.cookies["SessionToken"] = planted;
  EXPECT_TRUE(IsNotLoggedOn(Protected(attacker)));
}

TEST(WebSessionTableTest, AThousandTokensAreDistinct128BitHex) {
  platform::ManualClock clock;
  WebSessionTable table(clock);
  std::set<std::string> tokens;
  // Forty names over 1000 rounds means 25 sign-ins for each name, so a returning name must also
  // get a new token every time.
  for (int i = 0; i < 1000; ++i) {
    core::AMyUserRights rights;
    rights.UserName = "user" + std::to_string(i % 40);
    const auto signed_in = table.SignIn("127.0.0.1", rights);
    ASSERT_TRUE(signed_in.Slot);
    ASSERT_EQ(signed_in.Token.size(), 32u);
    ASSERT_EQ(signed_in.Token.find_first_not_of("0123456789abcdef"), std::string::npos);
    tokens.insert(signed_in.Token);
    // Frees the slot for the next round. Without it the table would fill up, or a returning name
    // would find its old session and token.
    ASSERT_TRUE(table.SignOut(*signed_in.Slot, rights.UserName));
  }
  EXPECT_EQ(tokens.size(), 1000u);
}

TEST(WebSessionTableTest, SlotsAreHandedOutInTableOrderAndOnlyWithAnAddress) {
  platform::ManualClock clock;
  WebSessionTable table(clock);
  // An empty address marks a free slot, so a session cannot be allocated for one.
  EXPECT_FALSE(table.AllocSession(""));
  for (std::size_t i = 0; i < kWebSessionSlots; ++i)
    EXPECT_EQ(table.AllocSession("10.0.0.1"), i);
  EXPECT_FALSE(table.AllocSession("10.0.0.1"));
  // The slots are freed as 7, then 3, but handed out as 3, then 7: the search takes the lowest
  // free slot, not the one freed first.
  table.ResetSession(7);
  table.ResetSession(3);
  EXPECT_EQ(table.AllocSession("10.0.0.2"), 3u);
  EXPECT_EQ(table.AllocSession("10.0.0.2"), 7u);
  // Slots without a user are never found by name.
  EXPECT_FALSE(table.FindSessionByUser(""));
}

// For a GET only the target is sent and the body is ignored.
struct LoginCase {
  const char* name;
  const char* method;
  const char* target;
  const char* body;
  bool logs_in;
};

class LoginRequestTest : public LoginSessionsTest,
                         public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginRequestTest, TakesTheCredentialsFromTheirPlace) {
  // Without the view right, a successful login leads to /Search.html, which the redirect check
  // below expects.
  AddUser("alice", "pw", /*view=*/false);
  Browser browser = NewBrowser();
  const auto& c = GetParam();
  const auto result =
      std::string(c.method) == "GET" ? browser.Get(c.target) : browser.Post(c.target, c.body);
  ASSERT_TRUE(result);
  if (c.logs_in) {
    EXPECT_EQ(result->status, 302);
    EXPECT_EQ(result->get_header_value("Location"), "/Search.html");
    EXPECT_EQ(Protected(browser), "session of alice in slot 0");
  } else {
    EXPECT_EQ(result->status, 200);
    EXPECT_NE(result->body.find(kFailureText), std::string::npos);
    EXPECT_TRUE(browser.cookies.empty());
  }
}

// /logon reads the credentials from a POST body only, while /login reads them from the query and
// wants the user before the password. In the padded case "+alice+" and "%20pw%20" decode to names
// with spaces around them, which have to be trimmed to "alice" and "pw".
INSTANTIATE_TEST_SUITE_P(
    Places, LoginRequestTest,
    ::testing::Values(
        LoginCase{"LogonBody", "POST", "/logon", "username=alice&password=pw", true},
        LoginCase{"LogonBodyPadded", "POST", "/logon", "username=+alice+&password=%20pw%20", true},
        LoginCase{"LogonQueryOnly", "POST", "/logon?username=alice&password=pw", "", false},
        LoginCase{"LogonGetQuery", "GET", "/logon?username=alice&password=pw", "", false},
        LoginCase{"LoginUserThenPass", "GET", "/login?user=alice&pass=pw", "", true},
        LoginCase{"LoginPrefixAnyCase", "GET", "/login?USER=alice&Pass=pw", "", true},
        LoginCase{"LoginPassThenUser", "GET", "/login?pass=pw&user=alice", "", false},
        LoginCase{"LoginWrongPassword", "GET", "/login?user=alice&pass=wrong", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoginSessionsTest, OversizedCredentialsAreRefusedWithoutADerivation) {
  AddUser("alice", "pw");
  Browser browser = NewBrowser();
  const std::string kilobytes(2 * 1024, 'p');
  const std::string megabyte(1024 * 1024, 'p');
  for (const auto* password : {&kilobytes, &megabyte}) {
    const auto result = browser.LogOn("alice", *password);
    ASSERT_TRUE(result);
    // An absent header reads as an empty string, so this says that there was no redirect.
    EXPECT_EQ(result->get_header_value("Location"), "");
    EXPECT_TRUE(browser.cookies.empty());
  }
  const auto long_name = browser.LogOn(std::string(2 * 1024, 'n'), "pw");
  ASSERT_TRUE(long_name);
  EXPECT_NE(long_name->body.find(kFailureText), std::string::npos);
  // The counter shows that the size limits apply before the password is hashed, so a huge input
  // costs no derivation.
  EXPECT_EQ(login_.Handlers().PasswordChecks(), 0u);
  EXPECT_EQ(SlotsInUse(), 0u);
}

TEST_F(LoginSessionsTest, FailedLoginsShowOneTextAndLogNameAndAddressButNeverThePassword) {
  AddUser("alice", "right-password");
  Browser browser = NewBrowser();
  const auto wrong = browser.LogOn("alice", "wrong-password-1");
  const auto missing = browser.LogOn("nobody", "wrong-password-2");
  ASSERT_TRUE(wrong && missing);
  // The whole pages are compared, so the reply cannot reveal whether the account exists.
  EXPECT_EQ(wrong->body, missing->body);
  EXPECT_NE(wrong->body.find(kFailureText), std::string::npos);

  const std::string log = WebLog();
  EXPECT_NE(log.find("User [alice] failed to log in"), std::string::npos) << log;
  EXPECT_NE(log.find("User [nobody] failed to log in"), std::string::npos) << log;
  EXPECT_NE(log.find("127.0.0.1"), std::string::npos) << log;
  // Both wrong passwords start with the same text, so one search covers the two of them.
  EXPECT_EQ(log.find("wrong-password"), std::string::npos) << log;

  ASSERT_TRUE(browser.LogOn("alice", "right-password"));
  EXPECT_NE(WebLog().find("User [alice] logged in"), std::string::npos);
  EXPECT_EQ(WebLog().find("right-password"), std::string::npos);
}

TEST_F(LoginSessionsTest, TooManyFailuresFromAnAddressAreRefusedWithoutADerivation) {
  AddUser("alice", "pw");
  Browser browser = NewBrowser();
  for (std::size_t i = 0; i < LoginThrottle::kMaxFailures; ++i) {
    // Only a reply is required here; that each guess really cost a derivation is checked by the
    // counter after the loop.
    ASSERT_TRUE(browser.LogOn("alice", "guess" + std::to_string(i)));
  }
  const auto checks = login_.Handlers().PasswordChecks();
  EXPECT_EQ(checks, LoginThrottle::kMaxFailures);
  // The password is right this time. It is refused all the same, and the unchanged counter shows
  // that the throttle decided before any hashing.
  const auto refused = browser.LogOn("alice", "pw");
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->body.find(kFailureText), std::string::npos);
  EXPECT_TRUE(browser.cookies.empty());
  EXPECT_EQ(login_.Handlers().PasswordChecks(), checks);

  // Moving the clock by the whole window lets the earlier failures lapse, so the same login now
  // succeeds.
  Advance(LoginThrottle::kWindow);
  const auto later = browser.LogOn("alice", "pw");
  ASSERT_TRUE(later);
  EXPECT_EQ(later->status, 302);
}

// Guesses that come all at once from one address: each counts before its
// key derivation, so no more derivations run than the throttle allows.
TEST_F(LoginSessionsTest, ConcurrentWrongLoginsRunNoMoreDerivationsThanTheThrottleAllows) {
  // A hash that takes a while to derive, so that the guesses overlap.
  constexpr int kSlowIterations = 100'000;
  // A second accounts store on the server's own home folder. It is used only to write alice's row
  // with the slow hash, which the running server then has to check.
  const core::UsersTable slow(
      home_.path(), [this] { return state_.SystemSettings.get()->DBInfo; }, call_log_,
      kSlowIterations);
  core::UserRow row;
  row.UserName = "alice";
  row.SearchRight = "all";
  ASSERT_EQ(slow.SaveUser(row, "right"), core::UsersTable::Write::kDone);

  constexpr int kGuesses = 60;
  // Holds every thread until the last one has arrived, so that the 60 requests start together.
  std::latch start(kGuesses);
  std::vector<std::thread> guesses;
  std::atomic<int> answered{0};
  for (int i = 0; i < kGuesses; ++i) {
    guesses.emplace_back([&, i] {
      Browser browser = NewBrowser();
      // Slow derivations that queue up can take long; a short timeout would turn late replies into
      // missing ones and spoil the count of answers.
      browser.SetReadTimeout(std::chrono::seconds(120));
      start.arrive_and_wait();
      const auto reply = browser.LogOn("alice", "guess" + std::to_string(i));
      if (reply && reply->body.find(kFailureText) != std::string::npos) ++answered;
    });
  }
  for (auto& guess : guesses)
    guess.join();
  const auto derivations = login_.Handlers().PasswordChecks();
  std::printf("%d concurrent wrong logins from one address ran %llu key derivations\n", kGuesses,
              static_cast<unsigned long long>(derivations));
  EXPECT_EQ(answered.load(), kGuesses);
  // Exact equality works only while kGuesses is at least kMaxFailures; with fewer guesses the
  // limit would never be reached.
  EXPECT_EQ(derivations, LoginThrottle::kMaxFailures);
  EXPECT_EQ(SlotsInUse(), 0u);
}

TEST_F(LoginSessionsTest, ALogonFromAnotherSitesPageIsRefused) {
  AddUser("alice", "pw");
  // The port is part of an origin, and the server's port is only known once it runs.
  const std::string own = "http://127.0.0.1:" + std::to_string(server_->Port());
  const struct {
    const char* name;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"foreign_origin", {{"Origin", "http://evil.example"}}, 403},
      {"cross_site_fetch", {{"Sec-Fetch-Site", "cross-site"}}, 403},
      {"same_site_fetch", {{"Sec-Fetch-Site", "same-site"}}, 403},
      {"own_page", {{"Origin", own}, {"Sec-Fetch-Site", "same-origin"}}, 302},
      {"typed_address", {{"Sec-Fetch-Site", "none"}}, 302},
  };
  // Each case sends the right credentials from a new browser, so a 403 can come only from the
  // headers, and no cookie is carried over from the case before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Browser browser = NewBrowser();
    const auto reply = browser.Post("/logon", "username=alice&password=pw", c.headers);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status);
    // Cookies must be missing exactly when the login is refused, so one line checks both
    // directions.
    EXPECT_EQ(browser.cookies.empty(), c.status == 403);
  }
}

struct AccountChangeCase {
  const char* name;
  // The change, made as the desktop's users page makes it.
  void (*change)(const core::UsersTable& users, core::UserRow row);
  bool ends_sessions;
};

class AccountChangeTest : public LoginSessionsTest,
                          public ::testing::WithParamInterface<AccountChangeCase> {};

TEST_P(AccountChangeTest, EndsTheSessionsOfTheAccount) {
  AddUser("alice", "pw");
  AddUser("bob", "pw");
  // The two alice browsers share one slot, in either spelling of the name, so only two slots are
  // in use here. That is why the last check expects 1 or 2, not 3.
  Browser first = LoggedOn("alice");
  Browser second = LoggedOn("ALICE");
  Browser other = LoggedOn("bob");
  const auto row = users_.FindUserByName("alice");
  ASSERT_TRUE(row);
  GetParam().change(users_, *row);
  EXPECT_EQ(IsNotLoggedOn(Protected(first)), GetParam().ends_sessions);
  EXPECT_EQ(IsNotLoggedOn(Protected(second)), GetParam().ends_sessions);
  // Bob is the control: a change to one account must not end the sessions of another.
  EXPECT_FALSE(IsNotLoggedOn(Protected(other)));
  EXPECT_EQ(SlotsInUse(), GetParam().ends_sessions ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccountChangeTest,
    ::testing::Values(
        AccountChangeCase{"deleted",
                          [](const core::UsersTable& users, core::UserRow row) {
                            // Deletion takes a list of row IDs and returns the number of rows
                            // removed.
                            const long long ids[] = {row.ID};
                            ASSERT_EQ(users.DeleteUsers(ids), 1);
                          },
                          true},
        AccountChangeCase{"channels_narrowed",
                          [](const core::UsersTable& users, core::UserRow row) {
                            row.SearchRight = "1|2";
                            ASSERT_EQ(users.SaveUser(row, ""), core::UsersTable::Write::kDone);
                          },
                          true},
        AccountChangeCase{"view_right_taken",
                          [](const core::UsersTable& users, core::UserRow row) {
                            row.ViewRight = "";
                            ASSERT_EQ(users.SaveUser(row, ""), core::UsersTable::Write::kDone);
                          },
                          true},
        AccountChangeCase{"password_set_by_the_editor",
                          [](const core::UsersTable& users, core::UserRow row) {
                            ASSERT_EQ(users.SaveUser(row, "new"), core::UsersTable::Write::kDone);
                          },
                          true},
        AccountChangeCase{"renamed",
                          [](const core::UsersTable& users, core::UserRow row) {
                            // The row keeps its ID and only its name changes, so the sessions
                            // under the old name have to end.
                            row.UserName = "alicia";
                            ASSERT_EQ(users.SaveUser(row, ""), core::UsersTable::Write::kDone);
                          },
                          true},
        AccountChangeCase{"comment_only",
                          [](const core::UsersTable& users, core::UserRow row) {
                            row.Comment = "moved to sales";
                            // Saving with an empty password does not count as setting one. If it
                            // did, this case would end the sessions just as the editor's new
                            // password does.
                            ASSERT_EQ(users.SaveUser(row, ""), core::UsersTable::Write::kDone);
                          },
                          false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoginSessionsTest, LogoutFreesTheSlotAndExpiresBothCookies) {
  AddUser("alice", "a");
  Browser browser = NewBrowser();
  ASSERT_TRUE(browser.LogOn("alice", "a"));
  // Copied before the logout, because the browser drops its cookies when the reply expires them.
  const auto old_cookies = browser.cookies;
  const auto result = browser.Get("/Logout.html");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  // The login set two cookies as well, so a count of 2 here holds only because the list covers the
  // latest reply alone.
  ASSERT_EQ(browser.set_cookie_lines.size(), 2u);
  for (const auto& line : browser.set_cookie_lines) {
    EXPECT_NE(line.find("Max-Age=0"), std::string::npos) << line;
    EXPECT_NE(line.find("; Path=/"), std::string::npos) << line;
  }
  EXPECT_TRUE(browser.cookies.empty());
  EXPECT_EQ(SlotsInUse(), 0u);
  EXPECT_NE(WebLog().find("User [alice] logged out"), std::string::npos);

  // Sends the old cookies again. The server must have forgotten the token; clearing the browser's
  // copy would not be enough.
  browser.cookies = old_cookies;
  EXPECT_TRUE(IsNotLoggedOn(Protected(browser)));
}

}  // namespace
}  // namespace kelvane::web
