#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>

#include "client_table.h"
#include "event_ring.h"
#include "tcp_link.h"
#include "udp_server.h"

namespace kelvane::mendro {

// Everything the library holds: the event ring, the message and send
// queues, the client table and both servers. The exports use one instance.
class MessageServer {
 public:
  struct Options {
    // Silence after which the TCP client is dropped.
    int tcp_idle_timeout_ms = TcpLink::kDefaultIdleTimeoutMs;
  };

  explicit MessageServer(const platform::Clock& clock);
  MessageServer(const platform::Clock& clock, Options options);
  // Unloading: both servers stop and their threads are joined.
  ~MessageServer();

  int init();
  int release();
  bool initialised() const;

  int set_channel_count(int count);
  bool valid_channel(int channel) const;
  int set_authcode(int channel, std::string_view code);
  int set_state(int channel, int state1, int state2);
  int client_of(int channel, platform::Endpoint* client) const;

  bool take_event(Event* event);
  bool take_message(Message* message);

  int start_udp(std::string_view address, std::uint16_t port);
  int stop_udp();
  int start_tcp(std::string_view address, std::uint16_t port);
  int stop_tcp();
  int send_tcp(std::span<const std::byte> data);

  // The bound endpoints (port 0 picks a free port).
  platform::Endpoint udp_endpoint() const;
  platform::Endpoint tcp_endpoint() const;
  // Datagrams waiting for the send thread (load measurements).
  std::size_t send_queue_depth() const { return sends_.size(); }

 private:
  EventRing events_;
  MessageQueue messages_{kMessageSlots};
  SendQueue sends_{kSendSlots};
  ClientTable table_;
  UdpServer udp_;
  TcpLink tcp_;

  // The host calls from one thread; this keeps start, stop and release whole
  // should another thread call too.
  mutable std::mutex life_mutex_;
  bool initialised_ = false;
};

}  // namespace kelvane::mendro
