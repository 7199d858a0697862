// Sorvic's web (login and record pages) on a home folder of its own, served
// on 127.0.0.1, with one administrator account "bench" (password "pw"): the
// site that the web benches drive over HTTP.
#pragma once

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include <httplib.h>
#include <unistd.h>

#include "core/accounts/user_row.h"
#include "core/accounts/users_table.h"
#include "core/db/call_log_db.h"
#include "core/state/core_state.h"
#include "platform/clock.h"
#include "platform/secrets.h"
#include "web/request_dispatcher.h"
#include "web/web_login.h"
#include "web/web_records.h"
#include "web/web_server.h"

namespace kelvane::bench {

class WebBenchSite {
 public:
  // `name` names the home folder in the temporary folder (with the process
  // id); it goes with the site.
  explicit WebBenchSite(const std::string& name)
      : home_(std::filesystem::temp_directory_path() /
              ("kelvane-" + name + "-" + std::to_string(::getpid()))),
        made_(MakeFolders(home_)),
        secrets_(home_ / "secret.key"),
        state_(home_, secrets_, clock_),
        call_log_(home_, [this] { return state_.SystemSettings.get()->DBInfo; }, secrets_, {}),
        users_(
            home_, [this] { return state_.SystemSettings.get()->DBInfo; }, call_log_, 1000),
        dispatcher_(state_.Texts, home_ / "System"),
        login_(state_, users_, web_db_lock_, clock_, dispatcher_),
        records_(state_, call_log_, web_db_lock_, clock_, login_.Sessions(), dispatcher_),
        server_(dispatcher_) {
    state_.InitGlobals();
    state_.password_hash_iterations = 1000;
    core::UserRow row;
    row.UserName = "bench";
    row.Admin = 1;
    users_.SaveUser(row, "pw");
  }
  ~WebBenchSite() {
    server_.Stop();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  // Serves on a free port of 127.0.0.1; false with the reason printed.
  bool Start() {
    std::string reason;
    if (server_.Start("127.0.0.1", 0, reason)) return true;
    std::printf("the server did not start: %s\n", reason.c_str());
    return false;
  }
  int Port() const { return server_.Port(); }
  // The cookies of a session of "bench"; empty when the logon fails.
  std::string LogOnCookie() const {
    httplib::Client client("127.0.0.1", server_.Port());
    const auto logon =
        client.Post("/logon", "username=bench&password=pw", "application/x-www-form-urlencoded");
    std::string cookie;
    if (!logon) return cookie;
    for (const auto& [name, value] : logon->headers) {
      if (name != "Set-Cookie") continue;
      cookie += (cookie.empty() ? "" : "; ") + value.substr(0, value.find(';'));
    }
    return cookie;
  }

  const std::filesystem::path& Home() const { return home_; }
  core::CallLogDb& CallLog() { return call_log_; }

 private:
  static bool MakeFolders(const std::filesystem::path& home) {
    std::filesystem::create_directories(home / "Data");
    std::filesystem::create_directories(home / "System");
    return true;
  }

  const std::filesystem::path home_;
  const bool made_;
  platform::SystemClock clock_;
  platform::SecretBox secrets_;
  core::CoreState state_;
  core::CallLogDb call_log_;
  core::UsersTable users_;
  std::mutex web_db_lock_;
  web::RequestDispatcher dispatcher_;
  web::WebLogin login_;
  web::WebRecords records_;
  web::WebServer server_;
};

}  // namespace kelvane::bench
