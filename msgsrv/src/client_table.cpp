/*
 * Applies client requests to an array of channel records and turns the outcome into events for the
 * host and datagrams for the send queue. handle dispatches one decoded request and queues its
 * reply, while timeout_scan and status_push walk the same records to expire and inform clients.
 * The public calls take mutex_ themselves, and the private helpers run with it already held, as it
 * is not recursive. Channels from count_ upwards are refused, so no login succeeds until a count
 * is set.
 */
#include "client_table.h"

#include <algorithm>

#include "event_ring.h"
#include "platform/secrets.h"

namespace kelvane::mendro {

ClientTable::ClientTable(EventRing& events, MessageQueue& messages, SendQueue& sends,
                         const platform::Clock& clock)
    : events_(events), messages_(messages), sends_(sends), clock_(clock) {}

void ClientTable::clear() {
  std::lock_guard lock(mutex_);
  // count_ is kept, so a channel count set earlier still holds.
  records_.fill(Record{});
}

void ClientTable::set_channel_count(int count) {
  std::lock_guard lock(mutex_);
  count_ = std::clamp(count, 0, kMaxChannels);
}

int ClientTable::channel_count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

int ClientTable::set_authcode(int channel, std::string_view code) {
  std::lock_guard lock(mutex_);
  if (!valid(channel)) return -1;
  Record& r = records_[channel];
  std::string stored(code.substr(0, kMaxCodeLength));
  // Compares the code as cut to 31 characters, so a difference beyond them goes unnoticed. The
  // client is told of a change but stays logged in.
  if (r.logged_in && stored != r.code) {
    Reply notice;
    notice.type = kRplAuthChanged;
    queue(notice, r.client);
  }
  r.code = std::move(stored);
  return 0;
}

int ClientTable::set_state(int channel, int state1, int state2) {
  std::lock_guard lock(mutex_);
  if (!valid(channel)) return -1;
  records_[channel].state1 = state1;
  records_[channel].state2 = state2;
  return 0;
}

int ClientTable::client_of(int channel, platform::Endpoint* client) const {
  std::lock_guard lock(mutex_);
  if (!valid(channel)) return -1;
  const Record& r = records_[channel];
  *client = r.logged_in ? r.client : platform::Endpoint{};
  return 0;
}

void ClientTable::handle(const Request& request, platform::Endpoint from) {
  std::lock_guard lock(mutex_);
  Reply reply;
  switch (request.command) {
    case kCmdLogin:
      reply.type = kRplLogin;
      reply.result = login(request, from);
      break;
    case kCmdLogout:
      reply.type = kRplLogout;
      reply.result = logout(from);
      break;
    // Neither a heartbeat nor an unknown command reaches queue, so no reply goes out.
    case kCmdHeartbeat:
      heartbeat(from);
      return;
    case kCmdMessage:
      reply.type = kRplMessage;
      reply.result = message(request, from);
      reply.echo = request.echo;
      break;
    default:
      return;
  }
  queue(reply, from);
}

int ClientTable::login(const Request& request, platform::Endpoint from) {
  if (!valid(request.channel)) return kResBadChannel;
  Record& r = records_[request.channel];
  // An empty code would admit anybody: such a channel takes no logins.
  const bool code_ok = !r.code.empty() && platform::constant_time_equal(request.text(), r.code);
  // The holder may log in again with the right code: that posts another login event but does not
  // refresh last_heartbeat. Any other endpoint gets kResBusy, whatever its code.
  if (r.logged_in) {
    if (r.client != from) return kResBusy;
    if (!code_ok) return kResBadCode;
  } else {
    if (!code_ok) return kResBadCode;
    r.client = from;
    r.last_heartbeat = clock_.tick();
    r.logged_in = true;
  }
  events_.post({kEvLogin, request.channel, 0, 0});
  return kResOk;
}

// Finds the client by endpoint, not by the request's channel, and frees the lowest channel it
// holds. arg1 is 1 here and -1 after a timeout, so the host can tell them apart.
int ClientTable::logout(platform::Endpoint from) {
  for (int ch = 0; ch < count_; ++ch) {
    Record& r = records_[ch];
    if (r.logged_in && r.client == from) {
      r.client = {};
      r.logged_in = false;
      events_.post({kEvLogout, ch, 1, 0});
      return kResOk;
    }
  }
  return kResBadChannel;
}

void ClientTable::heartbeat(platform::Endpoint from) {
  for (int ch = 0; ch < count_; ++ch) {
    Record& r = records_[ch];
    if (r.logged_in && r.client == from) {
      r.last_heartbeat = clock_.tick();
      return;
    }
  }
}

int ClientTable::message(const Request& request, platform::Endpoint from) {
  if (!valid(request.channel)) return kResBadChannel;
  const Record& r = records_[request.channel];
  if (!r.logged_in || r.client != from) return kResBadChannel;
  Message m;
  m.channel = request.channel;
  m.data = request.data;
  // The length comes off the wire: 300 becomes 256 and -1 becomes 0.
  m.length = std::clamp<std::int32_t>(request.length, 0, kDataSize);
  messages_.push(m);  // a full queue drops the record; the event still goes
  events_.post({kEvMessage, request.channel, 1, 0});
  return kResOk;
}

void ClientTable::timeout_scan() {
  std::lock_guard lock(mutex_);
  const platform::Tick now = clock_.tick();
  for (int ch = 0; ch < count_; ++ch) {
    Record& r = records_[ch];
    if (!r.logged_in) continue;
    const std::uint32_t elapsed = platform::ticks_since(r.last_heartbeat, now);
    // A difference above half the 32-bit range restarts the silence count instead of ending the
    // login. Otherwise 5000 ms is still in time and 5001 is not.
    if (elapsed > 0x80000000u) {  // the tick went back
      r.last_heartbeat = now;
    } else if (elapsed > kHeartbeatTimeoutMs) {
      Reply notice;
      notice.type = kRplHeartTimeout;
      // Queued before r.client is cleared, since that is the address it goes to.
      queue(notice, r.client);
      r.client = {};
      r.logged_in = false;
      events_.post({kEvLogout, ch, -1, 0});
    }
  }
}

void ClientTable::status_push() {
  std::lock_guard lock(mutex_);
  for (int ch = 0; ch < count_; ++ch) {
    const Record& r = records_[ch];
    if (!r.logged_in) continue;
    Reply notice;
    notice.type = kRplStatus;
    notice.data[0] = static_cast<std::byte>(r.state1 & 0xff);
    notice.data[1] = static_cast<std::byte>(r.state2 & 0xff);
    queue(notice, r.client);
  }
}

void ClientTable::queue(const Reply& reply, platform::Endpoint to) {
  sends_.push({encode_reply(reply), to});  // a full queue drops the datagram
}

}  // namespace kelvane::mendro
