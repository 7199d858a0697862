#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kelvane::web {

class RequestDispatcher;

// The HTTP server: one listening thread and a bounded pool that runs each
// connection and its requests through the dispatcher. Form bodies up to 64 KB
// are read (larger: 413), request targets up to 8 KB (longer: 414); a
// keep-alive connection is closed after a short idle time-out or a bounded
// count of requests. The pool grows with the open connections up to its
// bound, so idle clients do not keep the others waiting.
// Start, Stop, IsRunning and Port are called from one thread at a time.
class WebServer {
 public:
  static constexpr std::size_t kMaxBodyBytes = 64 * 1024;
  static constexpr std::size_t kMaxPoolThreads = 512;
  static constexpr int kListenBacklog = 256;
  static constexpr int kKeepAliveSeconds = 5;
  static constexpr int kKeepAliveMaxRequests = 100;
  static constexpr int kReadWriteTimeoutSeconds = 10;

  explicit WebServer(const RequestDispatcher& dispatcher);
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
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvane::web
