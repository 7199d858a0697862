/*
 * Sends searches and address changes over one UDP socket and receives the replies on a thread of
 * its own, which hands them to the callbacks. The current search's number and sending time are
 * shared by both sides under search_mutex_, and an answer with another number is dropped. Sending
 * needs a successful start() first; stop() ends the thread before it closes the socket that the
 * thread reads.
 */
#include "devmgr/discovery_client.h"

#include <array>
#include <utility>

#include "platform/broadcast.h"

namespace kelvane::devmgr {
namespace {

constexpr platform::Endpoint kLimitedBroadcast{0xffffffff, kBoxDiscoveryPort};
// Longer than any reply, so that an oversized datagram is seen as such.
constexpr std::size_t kReceiveBuffer = 1000;

}  // namespace

DiscoveryClient::DiscoveryClient(DiscoveryOptions options, DiscoveryCallbacks callbacks)
    : options_(std::move(options)),
      callbacks_(std::move(callbacks)),
      random_(std::random_device{}()) {}

DiscoveryClient::~DiscoveryClient() {
  stop();
}

std::uint16_t DiscoveryClient::start() {
  stop();
  // The counter is wider than a port: with last_port 65535 a 16-bit one would wrap to 0 and the
  // loop would not end.
  for (unsigned port = options_.first_port; port <= options_.last_port; ++port) {
    const platform::Endpoint local{options_.local_address, static_cast<std::uint16_t>(port)};
    if (!socket_.open(local, /*broadcast=*/true)) {
      port_ = static_cast<std::uint16_t>(port);
      break;
    }
  }
  if (port_ == 0) return 0;
  socket_.clear_wake();
  receiver_.start(
      "pravik-recv", [this](const std::atomic<bool>& running) { receive_loop(running); },
      [this] { socket_.wake(); });
  return port_;
}

void DiscoveryClient::stop() {
  receiver_.stop();
  socket_.close();
  port_ = 0;
}

DiscoveryClient::SearchSent DiscoveryClient::search() {
  SearchSent sent;
  {
    const std::lock_guard lock(search_mutex_);
    // Never the previous number again: its late answers must stay apart.
    std::uniform_int_distribution<int> pick(0, search_number_ ? 253 : 254);
    // After number 7, for example, pick gives 0..253: 0..6 stay as they are and 7..253 become
    // 8..254, so 7 cannot come again and the rest are equally likely.
    int number = pick(random_);
    if (search_number_ && number >= *search_number_) ++number;
    sent.number = static_cast<std::uint8_t>(number);
    // Set before sending: a box on this machine answers within a millisecond.
    search_number_ = sent.number;
    search_sent_ = Clock::now();
  }
  const auto datagram = encode_search(sent.number);
  sent.error = send(datagram);
  return sent;
}

std::error_code DiscoveryClient::set_address(const SetAddressRequest& request) {
  const auto datagram = encode_set_address(request);
  return send(datagram);
}

std::error_code DiscoveryClient::send(std::span<const std::byte> datagram) {
  if (!socket_.is_open()) return std::make_error_code(std::errc::not_connected);
  std::error_code first_error;
  bool any_sent = false;
  // One target or interface that takes the datagram makes the whole send a success; otherwise the
  // first error is the one returned.
  const auto note = [&](std::error_code ec) {
    if (!ec) {
      any_sent = true;
    } else if (!first_error) {
      first_error = ec;
    }
  };
  if (!options_.targets.empty()) {
    for (const auto& target : options_.targets)
      note(socket_.send_to(datagram, target));
  } else {
    for (const auto& via : platform::broadcast_interfaces()) {
      note(platform::send_on_interface(socket_, datagram, kLimitedBroadcast, via));
    }
    // With no interface to try there is neither a success nor an error, and the empty error would
    // read as success.
    if (!any_sent && !first_error)
      first_error = std::make_error_code(std::errc::network_unreachable);
  }
  return any_sent ? std::error_code{} : first_error;
}

void DiscoveryClient::receive_loop(const std::atomic<bool>& running) {
  std::array<std::byte, kReceiveBuffer> buffer{};
  while (running) {
    // Waits without a time-out, so stopping relies on the wake function given to receiver_.start()
    // to get the loop back to its `running` test.
    const auto received = socket_.receive(buffer, -1);
    if (received.status != platform::UdpSocket::RecvStatus::kData) {
      if (received.status == platform::UdpSocket::RecvStatus::kError) break;
      continue;
    }
    // Taken before parsing and before waiting for the lock, so that neither adds to the latency.
    const auto arrived = Clock::now();
    const auto reply = parse_reply(std::span(buffer).first(received.size));
    if (!reply) continue;
    if (const auto* result = std::get_if<SetAddressAnswer>(&*reply)) {
      if (callbacks_.set_address_result) callbacks_.set_address_result(result->result);
      continue;
    }
    FoundBox found;
    found.answer = std::get<SearchAnswer>(*reply);
    {
      const std::lock_guard lock(search_mutex_);
      if (!search_number_ || found.answer.search_number != *search_number_) continue;
      found.search_number = *search_number_;
      found.latency = std::chrono::duration_cast<std::chrono::milliseconds>(arrived - search_sent_);
    }
    // Called after the lock is released, so a slow callback does not hold up search().
    if (callbacks_.found) callbacks_.found(found);
  }
}

}  // namespace kelvane::devmgr
