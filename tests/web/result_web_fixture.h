// Sorvic's web server with its login and record pages on a home folder of
// its own, reached over real HTTP on 127.0.0.1, for the result page tests.
#pragma once

#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "core/accounts/user_row.h"
#include "core/accounts/users_table.h"
#include "core/db/call_log_db.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "temp_folder.h"
#include "web/request_dispatcher.h"
#include "web/session_table.h"
#include "web/web_login.h"
#include "web/web_records.h"
#include "web/web_server.h"

namespace kelvane::web::result_test {

inline constexpr int kTestIterations = 1000;

// Every byte but letters and digits as %XX.
inline std::string FormEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c)) {
      out.push_back(ch);
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 0x0f]};
    }
  }
  return out;
}

// A browser's view of the site: its own cookies, no redirects followed.
class Browser {
 public:
  explicit Browser(int port) : client_("127.0.0.1", port) {}

  httplib::Result Get(const std::string& path) {
    return Keep(client_.Get(path.c_str(), CookieHeader()));
  }
  httplib::Result Post(const std::string& path, const std::string& body) {
    return Keep(
        client_.Post(path.c_str(), CookieHeader(), body, "application/x-www-form-urlencoded"));
  }
  httplib::Result LogOn(const std::string& user, const std::string& password) {
    return Post("/logon", "username=" + FormEncode(user) + "&password=" + FormEncode(password));
  }

 private:
  httplib::Headers CookieHeader() const {
    std::string line;
    for (const auto& [name, value] : cookies_) {
      if (!line.empty()) line += "; ";
      line += name + "=" + value;
    }
    if (line.empty()) return {};
    return {{"Cookie", line}};
  }

  httplib::Result Keep(httplib::Result result) {
    if (!result) return result;
    for (const auto& [name, value] : result->headers) {
      if (name != "Set-Cookie") continue;
      const auto eq = value.find('=');
      const auto end = value.find(';');
      cookies_[value.substr(0, eq)] = value.substr(eq + 1, end - eq - 1);
    }
    return result;
  }

  httplib::Client client_;
  std::map<std::string, std::string> cookies_;
};

class ResultWebTest : public ::testing::Test {
 protected:
  ResultWebTest()
      : clock_(0, std::chrono::system_clock::time_point{std::chrono::seconds{1'780'000'000}}),
        secrets_(home_.path() / "secret.key"),
        state_(home_.path(), secrets_, clock_),
        call_log_(home_.path(), [this] { return state_.SystemSettings.get()->DBInfo; }, secrets_,
                  {}),
        users_(
            home_.path(), [this] { return state_.SystemSettings.get()->DBInfo; }, call_log_,
            kTestIterations),
        dispatcher_(state_.Texts, home_.path() / "System"),
        login_(state_, call_log_, web_db_lock_, clock_, dispatcher_),
        records_(state_, call_log_, web_db_lock_, clock_, login_.Sessions(), dispatcher_),
        sessions_(login_.Sessions()) {
    state_.InitGlobals();
    state_.password_hash_iterations = kTestIterations;
    std::string reason;
    server_ = std::make_unique<WebServer>(dispatcher_);
    EXPECT_TRUE(server_->Start("127.0.0.1", 0, reason)) << reason;
  }

  ~ResultWebTest() override { server_->Stop(); }

  // An account that may search every channel (or none) and play, download
  // and delete.
  void AddUser(const std::string& name, const std::string& search_right = "all") {
    core::UserRow row;
    row.UserName = name;
    row.ViewRight = "yes";
    row.SearchRight = search_right;
    row.PlayRight = "yes";
    row.DelRight = "yes";
    ASSERT_EQ(users_.SaveUser(row, "pw"), core::UsersTable::Write::kDone) << name;
  }

  // A browser logged on as `name`.
  Browser LoggedOn(const std::string& name) {
    Browser browser(server_->Port());
    const auto result = browser.LogOn(name, "pw");
    EXPECT_TRUE(result && result->status == 302) << name;
    return browser;
  }

  std::size_t SlotOf(const std::string& name) {
    for (std::size_t i = 0; i < kWebSessionSlots; ++i) {
      if (sessions_.Slot(i).Rights.UserName == name) return i;
    }
    ADD_FAILURE() << "no slot for " << name;
    return 0;
  }

  WebSearchState SearchOf(const std::string& name) { return sessions_.Slot(SlotOf(name)).Search; }
  void SetSearchOf(const std::string& name, const WebSearchState& search) {
    ASSERT_TRUE(sessions_.SetSearch(SlotOf(name), name, search));
  }

  test_support::TempFolder home_{"kelvane-web-results"};
  platform::ManualClock clock_;
  platform::SecretBox secrets_;
  core::CoreState state_;
  core::CallLogDb call_log_;
  core::UsersTable users_;
  std::mutex web_db_lock_;
  RequestDispatcher dispatcher_;
  WebLogin login_;
  WebRecords records_;
  WebSessionTable& sessions_;
  std::unique_ptr<WebServer> server_;
};

}  // namespace kelvane::web::result_test
