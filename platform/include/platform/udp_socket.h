#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <shared_mutex>
#include <span>
#include <system_error>

#include "platform/net_address.h"
#include "platform/wake_fd.h"

namespace kelvane::platform {

// A UDP/IPv4 socket. receive() waits with poll() on the socket and a wake-up
// fd, so that wake() from another thread makes it return at once.
//
// close() may run while other threads send or receive: it waits for a send
// or a read in progress, and after it they fail with bad_file_descriptor,
// never reaching a descriptor that the system has handed out again.
class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(UdpSocket&& other) noexcept;
  UdpSocket& operator=(UdpSocket&& other) noexcept;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Opens and binds; port 0 picks a free port. `broadcast` sets SO_BROADCAST.
  std::error_code open(Endpoint local, bool broadcast = false);
  bool is_open() const { return fd_.load(std::memory_order_acquire) >= 0; }
  void close();
  // The bound address and port.
  Endpoint local_endpoint() const;

  // Sends one datagram whole, or returns an error (never raises SIGPIPE).
  std::error_code send_to(std::span<const std::byte> data, Endpoint to);

  enum class RecvStatus { kData, kTimeout, kWoken, kError };
  struct Received {
    RecvStatus status = RecvStatus::kError;
    std::size_t size = 0;
    Endpoint from;
    std::error_code error;
  };
  // Waits up to `timeout_ms` (-1: no bound) for one datagram into `buffer`; a
  // longer datagram is cut to the buffer.
  Received receive(std::span<std::byte> buffer, int timeout_ms);
  // Makes a receive() blocked in another thread (or the next one) return kWoken.
  void wake();
  void clear_wake();

  // Unguarded: for the owner, while no other thread may close the socket.
  int native_handle() const { return fd_.load(std::memory_order_acquire); }

 private:
  void close_fd();

  std::atomic<int> fd_{-1};
  // Shared by every use of the descriptor, held alone while it is replaced
  // or closed. Per socket, so that senders on different sockets never meet.
  mutable std::shared_mutex use_lock_;
  WakeFd wake_;
};

}  // namespace kelvane::platform
