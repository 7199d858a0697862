#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "web/client_connection.h"

namespace kelvane::web {

// The threads that serve requests: each takes a connection whose request
// head has come and runs it through `serve`. Threads start when a request
// finds none idle, up to `max_threads`; beyond that at most `max_waiting`
// requests wait, and any more are refused, so that what waits stays bounded.
class ConnectionPool {
 public:
  using Serve = std::function<void(ClientConnection)>;

  ConnectionPool(std::size_t max_threads, std::size_t max_waiting, Serve serve);
  ~ConnectionPool();  // Shutdown
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Takes `connection` to serve it; false, and `connection` left as it
  // was, when as many requests wait as may, or after Shutdown. Any thread.
  bool TryPost(ClientConnection& connection);
  // Closes the waiting connections, lets the running requests end and joins
  // every thread.
  void Shutdown();

 private:
  void Work();

  const std::size_t max_threads_;
  const std::size_t max_waiting_;
  const Serve serve_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<ClientConnection> waiting_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace kelvane::web
