#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "web/request_dispatcher.h"
#include "web/web_server.h"

namespace kelvane::core {
class CoreState;
}

namespace kelvane::web {

// Sorvic's web access: the dispatcher and the server over the core, started
// and stopped with the recorder and switched by the settings dialog. Log
// lines go to the core's logs: the start and stop lines to the web log, a
// port that cannot be bound to the system log (level 4, with the reason).
class WebAccess {
 public:
  // `bind_address`: "0.0.0.0" serves every IPv4 address; tests bind 127.0.0.1.
  explicit WebAccess(core::CoreState& state, std::string bind_address = "0.0.0.0");
  ~WebAccess();  // stops without a log line
  WebAccess(const WebAccess&) = delete;
  WebAccess& operator=(const WebAccess&) = delete;

  // Where the other parts register their handlers and the session table
  // (before StartWebServer).
  RequestDispatcher& Dispatcher() { return dispatcher_; }

  // WebDbLock: held by the web handlers around every use of a small database
  // file (Users.dat, Agents.dat, GradeDetail.dat) and around their queries on
  // the call records; taken before any lock of the core.
  std::mutex WebDbLock;

  // The recorder's start hook: with [WebAccessInfo] RunEnable, serves on
  // RunPort and logs the start line; then loads the logo from the System
  // folder (missing: "/logo.gif" is not found).
  void StartWebServer();
  // The recorder's stop hook: stops (returns when no pool thread uses the
  // core) and logs the stop line, also when the server never ran.
  void StopWebServer();

  // The settings dialog (user-interface thread): switching on serves on
  // `port` and logs the start line; switching off stops and logs the stop
  // line. A new port while serving restarts on it with no log line.
  void SetEnabled(bool enabled, int port);
  void ChangePort(int port);

  bool IsRunning() const;
  int Port() const;  // the bound port; 0 when stopped

 private:
  // Serves on `port`; logs the failure line when it cannot bind.
  bool Activate(int port);
  void LogWebServerState(bool started);

  core::CoreState& state_;
  std::string bind_address_;
  RequestDispatcher dispatcher_;
  WebServer server_;
  mutable std::mutex switch_lock_;  // one start, stop or port change at a time
};

}  // namespace kelvane::web
