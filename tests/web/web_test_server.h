// Sorvic's web server with its login on a home folder of its own, reached
// over real HTTP on 127.0.0.1 by browsers that keep their cookies: the
// set-up that the web tests share.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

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
#include "web/web_server.h"
#include "web_browser.h"

namespace kelvane::web::web_test {

// Few hash rounds keep the logins of a test quick.
inline constexpr int kTestIterations = 1000;

// The text of every web log file in `home`'s Logs folder (empty when there is
// none yet).
inline std::string ReadWebLogs(const std::filesystem::path& home) {
  std::string text;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(home / "Logs", ec)) {
    if (entry.path().filename().string().ends_with("WebLogs.txt")) {
      std::ifstream in(entry.path());
      std::stringstream buffer;
      buffer << in.rdbuf();
      text += buffer.str();
    }
  }
  return text;
}

// The core's state with a call log, the accounts of a real Users.dat and the
// web login on a home folder of its own, with a manual clock. A fixture
// registers its handlers, then calls StartServer(); one that owns handlers
// of its own calls StopServer() in its destructor, before they go.
class WebServerTest : public ::testing::Test {
 protected:
  explicit WebServerTest(std::string_view folder_prefix,
                         std::chrono::seconds start = std::chrono::seconds{1'780'000'000})
      : home_(folder_prefix),
        clock_(0, std::chrono::system_clock::time_point{start}),
        secrets_(home_.path() / "secret.key"),
        state_(home_.path(), secrets_, clock_),
        call_log_(home_.path(), [this] { return state_.SystemSettings.get()->DBInfo; }, secrets_,
                  {}),
        users_(
            home_.path(), [this] { return state_.SystemSettings.get()->DBInfo; }, call_log_,
            kTestIterations),
        dispatcher_(state_.Texts, home_.path() / "System"),
        login_(state_, users_, web_db_lock_, clock_, dispatcher_),
        sessions_(login_.Sessions()) {
    state_.InitGlobals();
    state_.password_hash_iterations = kTestIterations;
  }

  ~WebServerTest() override { StopServer(); }

  void StartServer() {
    std::string reason;
    server_ = std::make_unique<WebServer>(dispatcher_);
    EXPECT_TRUE(server_->Start("127.0.0.1", 0, reason)) << reason;
  }
  void StopServer() {
    if (server_) server_->Stop();
  }

  // Stores the account `row` with `password` in Users.dat.
  void SaveUser(const core::UserRow& row, const std::string& password) {
    ASSERT_EQ(users_.SaveUser(row, password), core::UsersTable::Write::kDone) << row.UserName;
  }

  std::string WebLog() const { return ReadWebLogs(home_.path()); }

  Browser NewBrowser() { return Browser(server_->Port()); }

  // A browser logged on as `name`.
  Browser LoggedOn(const std::string& name, const std::string& password = "pw") {
    Browser browser = NewBrowser();
    const auto reply = browser.LogOn(name, password);
    EXPECT_TRUE(reply && reply->status == 302) << name;
    return browser;
  }

  test_support::TempFolder home_;
  platform::ManualClock clock_;
  platform::SecretBox secrets_;
  core::CoreState state_;
  core::CallLogDb call_log_;
  core::UsersTable users_;
  std::mutex web_db_lock_;
  RequestDispatcher dispatcher_;
  WebLogin login_;
  WebSessionTable& sessions_;
  std::unique_ptr<WebServer> server_;
};

}  // namespace kelvane::web::web_test
