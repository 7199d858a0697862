/*
 * Joins the queues, the client table and both servers into one object that the host drives. UDP
 * requests pass through the table, and TCP chunks come straight from the link, into the same event
 * ring and message queue, from which the host takes them. life_mutex_ serialises init, release,
 * start and stop; table and queue calls rely on the locks of those objects.
 */
#include "message_server.h"

namespace kelvane::mendro {

MessageServer::MessageServer(const platform::Clock& clock) : MessageServer(clock, Options{}) {}

MessageServer::MessageServer(const platform::Clock& clock, Options options)
    : table_(events_, messages_, sends_, clock),
      udp_(table_, sends_),
      tcp_(events_, messages_, options.tcp_idle_timeout_ms) {}

MessageServer::~MessageServer() {
  std::lock_guard lock(life_mutex_);
  udp_.stop();
  tcp_.stop();
}

int MessageServer::init() {
  std::lock_guard lock(life_mutex_);
  if (initialised_) return 0;
  // Marked initialised only once the ring exists, so a failed init can be retried.
  if (!events_.create()) return -1;
  // Discards what an earlier run left, since release keeps the table and both queues. Codes and
  // states set before init are lost too, but the channel count stays.
  table_.clear();
  sends_.clear();
  messages_.clear();
  initialised_ = true;
  return 0;
}

int MessageServer::release() {
  std::lock_guard lock(life_mutex_);
  if (!initialised_) return -1;
  // Both servers stop first, so that none of their threads is left to post when the ring goes.
  udp_.stop();
  tcp_.stop();
  events_.destroy();
  initialised_ = false;
  return 0;
}

bool MessageServer::initialised() const {
  std::lock_guard lock(life_mutex_);
  return initialised_;
}

int MessageServer::set_channel_count(int count) {
  table_.set_channel_count(count);
  return 0;
}

bool MessageServer::valid_channel(int channel) const {
  return channel >= 0 && channel < table_.channel_count();
}

int MessageServer::set_authcode(int channel, std::string_view code) {
  return table_.set_authcode(channel, code);
}

int MessageServer::set_state(int channel, int state1, int state2) {
  return table_.set_state(channel, state1, state2);
}

int MessageServer::client_of(int channel, platform::Endpoint* client) const {
  return table_.client_of(channel, client);
}

bool MessageServer::take_event(Event* event) {
  return events_.take(event);
}

bool MessageServer::take_message(Message* message) {
  return messages_.pop(message);
}

int MessageServer::start_udp(std::string_view address, std::uint16_t port) {
  std::lock_guard lock(life_mutex_);
  return udp_.start(address, port);
}

int MessageServer::stop_udp() {
  std::lock_guard lock(life_mutex_);
  udp_.stop();
  return 0;
}

int MessageServer::start_tcp(std::string_view address, std::uint16_t port) {
  std::lock_guard lock(life_mutex_);
  return tcp_.start(address, port);
}

int MessageServer::stop_tcp() {
  std::lock_guard lock(life_mutex_);
  tcp_.stop();
  return 0;
}

int MessageServer::send_tcp(std::span<const std::byte> data) {
  // Goes without life_mutex_, so a send that waits on a slow client does not hold up calls for the
  // UDP server.
  return tcp_.send(data);
}

platform::Endpoint MessageServer::udp_endpoint() const {
  return udp_.local_endpoint();
}

platform::Endpoint MessageServer::tcp_endpoint() const {
  return tcp_.local_endpoint();
}

}  // namespace kelvane::mendro
