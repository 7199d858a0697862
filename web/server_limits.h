#pragma once

#include <chrono>
#include <cstddef>

namespace kelvane::web {

// What the web server lets each client hold, so that slow clients, or many
// of them, cannot take the server from the others. A connection costs a
// thread only while one of its requests runs: while it waits for a request's
// line and headers it is one of many sockets that a single thread watches.
struct ServerLimits {
  // A request's line and headers must be complete within this time from
  // their first byte (from the connection's opening for its first request),
  // however slowly they trickle in; then the connection is closed.
  std::chrono::milliseconds head_deadline{10'000};
  // How long a kept-alive connection waits for its next request.
  std::chrono::milliseconds keep_alive{5'000};
  // Each wait to read a request's body or to write its reply.
  std::chrono::milliseconds read_write_timeout{10'000};
  // A request's line and headers together; a larger head is refused with 431.
  std::size_t max_head_bytes = 64 * 1024;
  // A request's body (a form); a larger one is refused with 413. A body of
  // a declared length within this limit is read with the head, within the
  // head's deadline, so that no serving thread waits for a slow client.
  std::size_t max_body_bytes = 64 * 1024;
  // Requests served on one connection before it is closed.
  int max_requests_per_connection = 100;
  // Open connections of one remote address, and of every address together;
  // more are refused at once with 503. An office behind one address keeps
  // a few connections per browser.
  std::size_t max_connections_per_address = 256;
  std::size_t max_connections = 2048;
  // Threads that run requests whose head has come, and requests that may
  // wait for one; more are refused at once with 503.
  std::size_t max_workers = 128;
  std::size_t max_waiting_requests = 512;
};

}  // namespace kelvane::web
