#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "client_table.h"
#include "platform/event.h"
#include "platform/udp_socket.h"

namespace kelvane::platform {
class Worker;
}

namespace kelvane::mendro {

// The UDP side: a receive thread that feeds requests to the client table and
// a send thread that every 30 ms sends at most 11 queued datagrams, scans for
// silent clients every 15th pass and pushes states every 20th pass.
class UdpServer {
 public:
  static constexpr int kPassMs = 30;
  static constexpr int kSendsPerPass = 11;
  static constexpr unsigned kScanEvery = 15;
  static constexpr unsigned kPushEvery = 20;

  UdpServer(ClientTable& table, SendQueue& sends);
  ~UdpServer();

  // `address` empty means every local address. 0, or -1 when it is not a
  // dotted IPv4 address, the bind fails or the server runs already.
  int start(std::string_view address, std::uint16_t port);
  // Wakes and joins both threads, then closes the socket.
  void stop();
  bool running() const { return running_; }
  platform::Endpoint local_endpoint() const { return socket_.local_endpoint(); }

 private:
  void receive_loop(const std::atomic<bool>& running);
  void send_pass();
  void wake();

  ClientTable& table_;
  SendQueue& sends_;
  platform::UdpSocket socket_;
  platform::Event stop_requested_;
  std::unique_ptr<platform::Worker> receiver_;
  std::unique_ptr<platform::Worker> sender_;
  unsigned pass_ = 0;
  bool running_ = false;
};

}  // namespace kelvane::mendro
