#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "web/server_limits.h"

namespace kelvane::web {

class RequestDispatcher;

// The HTTP server: one listening thread that admits each connection within
// the limits (per remote address and in all), one thread that waits for
// every connection's request heads, and a bounded pool that serves the
// requests whose heads have come through the dispatcher. Request targets up
// to 8 KB are read (longer: 414), request heads and bodies up to their
// limits (larger: 431, 413); see ServerLimits for the rest. Start, Stop, IsRunning and Port are
// called from one thread at a time.
class WebServer {
 public:
  static constexpr int kListenBacklog = 1024;

  explicit WebServer(const RequestDispatcher& dispatcher, ServerLimits limits = {});
  ~WebServer();  // stops
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds `bind_address`:`port` ("0.0.0.0": every IPv4 address; port 0: a
  // free one) and serves. False, with the system's reason in `reason`, when
  // it cannot bind; true when it already runs.
  bool Start(const std::string& bind_address, int port, std::string& reason);
  // Stops listening and returns once no pool thread runs a request.
  void Stop();

  bool IsRunning() const;
  // The bound port; 0 when stopped.
  int Port() const;

 private:
  class Impl;
  const RequestDispatcher& dispatcher_;
  const ServerLimits limits_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvane::web
