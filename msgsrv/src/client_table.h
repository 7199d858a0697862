#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "bounded_queue.h"
#include "packet.h"
#include "platform/clock.h"
#include "platform/net_address.h"
#include "records.h"

namespace kelvane::mendro {

class EventRing;

// A datagram waiting for the send thread.
struct Outgoing {
  Datagram datagram{};
  platform::Endpoint to;
};

using MessageQueue = BoundedQueue<Message>;
using SendQueue = BoundedQueue<Outgoing>;

inline constexpr std::size_t kMessageSlots = 256;
inline constexpr std::size_t kSendSlots = 1024;
inline constexpr std::size_t kMaxCodeLength = 31;
// Silence after which a client is logged out.
inline constexpr std::uint32_t kHeartbeatTimeoutMs = 5000;

// The per-channel client table and the client protocol on it. One lock
// guards the table; events, messages and datagrams are queued under it.
class ClientTable {
 public:
  ClientTable(EventRing& events, MessageQueue& messages, SendQueue& sends,
              const platform::Clock& clock);

  // Every channel free, codes and states cleared.
  void clear();
  // Clamped to 0 .. 200.
  void set_channel_count(int count);
  int channel_count() const;

  // -1 for a channel outside 0 .. count-1; else 0.
  int set_authcode(int channel, std::string_view code);
  int set_state(int channel, int state1, int state2);
  // -1 for a channel outside 0 .. count-1; else 0 with the client's endpoint
  // (all zero when nobody holds the channel).
  int client_of(int channel, platform::Endpoint* client) const;

  // One request from `from`; replies go to the send queue.
  void handle(const Request& request, platform::Endpoint from);
  // Logs out every client silent for more than 5 s.
  void timeout_scan();
  // Queues the status notice to every logged-in client.
  void status_push();

 private:
  struct Record {
    platform::Endpoint client;
    platform::Tick last_heartbeat = 0;
    std::string code;
    bool logged_in = false;
    std::int32_t state1 = 0;
    std::int32_t state2 = 0;
  };

  bool valid(int channel) const { return channel >= 0 && channel < count_; }
  int login(const Request& request, platform::Endpoint from);
  int logout(platform::Endpoint from);
  void heartbeat(platform::Endpoint from);
  int message(const Request& request, platform::Endpoint from);
  void queue(const Reply& reply, platform::Endpoint to);

  EventRing& events_;
  MessageQueue& messages_;
  SendQueue& sends_;
  const platform::Clock& clock_;

  mutable std::mutex mutex_;
  int count_ = 0;
  std::array<Record, kMaxChannels> records_;
};

}  // namespace kelvane::mendro
