#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <system_error>

#include "client_table.h"
#include "platform/event.h"
#include "platform/tcp_socket.h"

namespace kelvane::platform {
class Worker;
}

namespace kelvane::mendro {

class EventRing;

// One TCP client at a time: every received chunk (at most 256 bytes) becomes
// a message for the host; the host's replies go back on the same connection.
class TcpLink {
 public:
  static constexpr int kDefaultIdleTimeoutMs = 10000;
  static constexpr int kSendTimeoutMs = 2000;

  TcpLink(EventRing& events, MessageQueue& messages, int idle_timeout_ms);
  ~TcpLink();

  // 0; -1 when it runs already; -2 when the address is not a dotted IPv4
  // address or binding or listening fails.
  int start(std::string_view address, std::uint16_t port);
  // Ends the client connection and the listener; the thread is woken and joined.
  void stop();
  bool started() const { return started_; }
  // -1 not started; -3 no client; else 0 (a failed send is only recorded).
  int send(std::span<const std::byte> data);
  platform::Endpoint local_endpoint() const { return listener_.local_endpoint(); }
  std::error_code last_error() const;

 private:
  void run(const std::atomic<bool>& running);
  void wake();
  void drop_client(bool report);

  EventRing& events_;
  MessageQueue& messages_;
  const int idle_timeout_ms_;

  platform::TcpListener listener_;
  platform::Event stop_requested_;
  std::unique_ptr<platform::Worker> worker_;
  std::atomic<bool> started_{false};

  // Send and close share this lock, so that a reply never reaches a socket
  // whose descriptor was closed and reused.
  mutable std::mutex client_mutex_;
  platform::TcpStream client_;
  bool connected_ = false;
  std::error_code last_error_;
};

}  // namespace kelvane::mendro
