#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include <httplib.h>

namespace kelvane::web {

struct ClientConnection;

// httplib's view of a connection whose request head has already been read:
// the bytes read ahead (the connection's `unread`) come first, then the
// socket. Every wait, to read or to write, lasts at most `timeout`; the
// socket itself is never blocked on. What httplib
// leaves unread stays in the connection for its next request (httplib reads
// a request exactly, never beyond it). One thread at a time.
class BufferedSocketStream final : public httplib::Stream {
 public:
  BufferedSocketStream(ClientConnection& connection, std::chrono::milliseconds timeout);
  ~BufferedSocketStream() override;  // gives the unread bytes back to the connection
  BufferedSocketStream(const BufferedSocketStream&) = delete;
  BufferedSocketStream& operator=(const BufferedSocketStream&) = delete;

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override;

 private:
  // Whether the socket is ready for `events` within the time-out.
  bool Wait(short events) const;

  ClientConnection& connection_;
  const std::chrono::milliseconds timeout_;
  std::size_t taken_ = 0;  // of connection_.unread
};

}  // namespace kelvane::web
