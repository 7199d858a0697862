#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <system_error>

#include "platform/net_address.h"
#include "platform/wake_fd.h"

namespace kelvane::platform {

// A connected TCP stream. Sends use MSG_NOSIGNAL; waits use poll() with a
// wake-up fd so that wake() from another thread ends them at once.
class TcpStream {
 public:
  TcpStream() = default;
  explicit TcpStream(int fd);
  ~TcpStream();
  TcpStream(TcpStream&& other) noexcept;
  TcpStream& operator=(TcpStream&& other) noexcept;
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;

  std::error_code connect(Endpoint to, int timeout_ms);
  bool is_open() const { return fd_ >= 0; }
  void close();
  Endpoint peer_endpoint() const;

  // Sends all of `data` or fails; waits at most `timeout_ms` for room. After a
  // failure part of `data` may have gone out: the stream is then only fit to close.
  std::error_code send_all(std::span<const std::byte> data, int timeout_ms);

  enum class RecvStatus { kData, kTimeout, kWoken, kClosed, kError };
  struct Received {
    RecvStatus status = RecvStatus::kError;
    std::size_t size = 0;
    std::error_code error;
  };
  // Whatever is available, up to the buffer's size, waiting at most `timeout_ms` (-1: no bound).
  Received receive(std::span<std::byte> buffer, int timeout_ms);
  void wake();
  void clear_wake();

  int native_handle() const { return fd_; }

 private:
  int fd_ = -1;
  std::unique_ptr<WakeFd> wake_ = std::make_unique<WakeFd>();
};

// A listening TCP socket; accept() waits with poll() and a wake-up fd.
class TcpListener {
 public:
  TcpListener() = default;
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Binds (SO_REUSEADDR) and listens; port 0 picks a free port.
  std::error_code listen(Endpoint local, int backlog = 8);
  bool is_open() const { return fd_ >= 0; }
  void close();
  Endpoint local_endpoint() const;

  enum class AcceptStatus { kAccepted, kTimeout, kWoken, kError };
  struct Accepted {
    AcceptStatus status = AcceptStatus::kError;
    TcpStream stream;
    std::error_code error;
  };
  Accepted accept(int timeout_ms);
  void wake();
  void clear_wake();

 private:
  int fd_ = -1;
  WakeFd wake_;
};

}  // namespace kelvane::platform
