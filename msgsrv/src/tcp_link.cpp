/*
 * Serves one TCP client at a time from a worker thread that accepts a connection, turns each
 * received chunk into a message and an event, and accepts again once the client is gone. The
 * host's sends use the same stream from the caller's thread, with client_mutex_ guarding
 * connected_ and the closing of the stream. start and stop take no common lock, so the owner must
 * serialise them.
 */
#include "tcp_link.h"

#include <algorithm>
#include <array>

#include "event_ring.h"
#include "platform/worker.h"

namespace kelvane::mendro {

namespace {
constexpr int kPauseMs = 30;
}

TcpLink::TcpLink(EventRing& events, MessageQueue& messages, int idle_timeout_ms)
    : events_(events), messages_(messages), idle_timeout_ms_(idle_timeout_ms) {}

TcpLink::~TcpLink() {
  stop();
}

int TcpLink::start(std::string_view address, std::uint16_t port) {
  if (started_) return -1;
  auto parsed = platform::parse_ipv4(address);
  if (!parsed) return -2;
  if (listener_.listen({*parsed, port}, 1)) {
    listener_.close();
    return -2;
  }
  // A wake left over from an earlier stop would otherwise cut short the new thread's first waits.
  listener_.clear_wake();
  stop_requested_.reset();
  {
    std::lock_guard lock(client_mutex_);
    connected_ = false;
  }
  worker_ = std::make_unique<platform::Worker>();
  worker_->start(
      "msgsrv-tcp", [this](const std::atomic<bool>& run) { this->run(run); }, [this] { wake(); });
  started_ = true;
  return 0;
}

void TcpLink::stop() {
  if (!worker_) return;
  wake();
  worker_->stop();
  worker_.reset();
  // Runs after the join, when the worker can no longer be receiving on the stream. The false keeps
  // this drop from posting a disconnect event.
  drop_client(false);
  listener_.close();
  started_ = false;
}

void TcpLink::wake() {
  stop_requested_.set();
  listener_.wake();
  std::lock_guard lock(client_mutex_);
  if (connected_) client_.wake();
}

int TcpLink::send(std::span<const std::byte> data) {
  if (!started_) return -1;
  std::lock_guard lock(client_mutex_);
  if (!connected_) return -3;
  last_error_ = client_.send_all(data, kSendTimeoutMs);
  return 0;
}

std::error_code TcpLink::last_error() const {
  std::lock_guard lock(client_mutex_);
  return last_error_;
}

void TcpLink::drop_client(bool report) {
  {
    std::lock_guard lock(client_mutex_);
    if (!connected_) return;
    client_.close();
    connected_ = false;
  }
  // Posted after the lock is released, and only by the call that found a client, so one connection
  // gives at most one disconnect event.
  if (report) events_.post({kEvTcpDisconnected, 0, 0, 0});
}

void TcpLink::run(const std::atomic<bool>& running) {
  std::array<std::byte, kDataSize> buffer;
  while (running) {
    bool have_client;
    {
      std::lock_guard lock(client_mutex_);
      have_client = connected_;
    }
    if (!have_client) {
      auto accepted = listener_.accept(-1);
      if (accepted.status == platform::TcpListener::AcceptStatus::kAccepted) {
        {
          std::lock_guard lock(client_mutex_);
          client_ = std::move(accepted.stream);
          connected_ = true;
        }
        events_.post({kEvTcpConnected, 0, 0, 0});
      }
    } else {
      // Only this thread closes the client while it runs, so the receive
      // needs no lock; the host's sends take it.
      auto got = client_.receive(buffer, idle_timeout_ms_);
      using Status = platform::TcpStream::RecvStatus;
      if (got.status == Status::kData) {
        Message m;
        m.channel = 0;
        m.length = static_cast<std::int32_t>(std::min(got.size, buffer.size()));
        std::copy_n(buffer.begin(), m.length, m.data.begin());
        messages_.push(m);  // a full queue drops the chunk; the event still goes
        events_.post({kEvTcpData, 0, 1, 0});
      } else if (got.status != Status::kWoken) {
        // Anything but data or a wake drops the client, idle timeout included. Passing running
        // leaves out the disconnect event once a stop has begun.
        drop_client(running);
      }
    }
    // Limits the loop to about one accept or chunk per 30 ms; setting stop_requested_ ends the
    // pause early.
    if (running) stop_requested_.wait(kPauseMs);
  }
}

}  // namespace kelvane::mendro
