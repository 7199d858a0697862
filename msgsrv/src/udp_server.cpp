/*
 * Runs the UDP side of the client protocol on two threads: one decodes datagrams and hands them to
 * the client table, the other drains the send queue in timed passes and drives the table's
 * periodic work. They share the socket, the table and the queue. start and stop take no lock, so
 * the owner must serialise them.
 */
#include "udp_server.h"

#include <array>

#include "platform/worker.h"

namespace kelvane::mendro {

UdpServer::UdpServer(ClientTable& table, SendQueue& sends) : table_(table), sends_(sends) {}

UdpServer::~UdpServer() {
  stop();
}

int UdpServer::start(std::string_view address, std::uint16_t port) {
  if (running_) return -1;
  platform::Endpoint local{0, port};
  if (!address.empty()) {
    auto parsed = platform::parse_ipv4(address);
    if (!parsed) return -1;
    local.address = *parsed;
  }
  if (socket_.open(local)) {
    socket_.close();
    return -1;
  }
  socket_.clear_wake();
  stop_requested_.reset();
  pass_ = 0;
  receiver_ = std::make_unique<platform::Worker>();
  sender_ = std::make_unique<platform::Worker>();
  receiver_->start(
      "msgsrv-udp-rx", [this](const std::atomic<bool>& run) { receive_loop(run); },
      [this] { wake(); });
  sender_->start_periodic("msgsrv-udp-tx", kPassMs, [this] { send_pass(); });
  running_ = true;
  return 0;
}

void UdpServer::stop() {
  if (!running_) return;
  wake();
  // Both threads are joined before the socket closes, since either may be using it.
  sender_->stop();
  receiver_->stop();
  sender_.reset();
  receiver_.reset();
  socket_.close();
  running_ = false;
}

void UdpServer::wake() {
  stop_requested_.set();
  socket_.wake();
}

void UdpServer::receive_loop(const std::atomic<bool>& running) {
  // One byte more than a datagram, so that a longer one shows as longer.
  std::array<std::byte, kPacketSize + 1> buffer;
  while (running) {
    auto got = socket_.receive(buffer, -1);
    switch (got.status) {
      case platform::UdpSocket::RecvStatus::kData:
        if (auto request = decode_request(std::span(buffer).first(got.size))) {
          table_.handle(*request, got.from);
        }
        break;
      case platform::UdpSocket::RecvStatus::kError:
        // Keeps a lasting socket error from spinning the loop; a stop ends the wait early.
        stop_requested_.wait(kPassMs);
        break;
      default:
        break;
    }
  }
}

void UdpServer::send_pass() {
  Outgoing out;
  // The count is tested before the pop, so a pass that has reached kSendsPerPass does not take out
  // an entry it would never send.
  for (int i = 0; i < kSendsPerPass && sends_.pop(&out); ++i) {
    socket_.send_to(out.datagram, out.to);  // failed sends are not retried
  }
  ++pass_;
  // The scan runs before the push, so a client it logs out gets no status notice in the same pass.
  if (pass_ % kScanEvery == 0) table_.timeout_scan();
  if (pass_ % kPushEvery == 0) table_.status_push();
}

}  // namespace kelvane::mendro
