/*
 * Runs simulated boxes on UDP sockets with two threads: one polls every socket and passes each
 * datagram to the box that owns it, the other drives the boxes' voice rounds and regular service.
 * Boxes have to be added before start(), since the receive thread builds its poll list once and
 * add_box refuses while running. stray_ is one extra socket shared by the boxes, and it is opened
 * by start().
 */
#include "boxsim/simulator.h"

#include <array>
#include <chrono>
#include <random>

#include <poll.h>

namespace kelvane::boxsim {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto kVoicePeriod = milliseconds(20);
constexpr auto kServicePeriod = milliseconds(5);
// After a stall the schedule catches up at most this many rounds, then restarts.
constexpr int kMaxCatchUpRounds = 5;

std::error_code open_socket(platform::UdpSocket& socket, std::uint32_t address,
                            std::uint16_t port) {
  return socket.open(platform::Endpoint{address, port});
}

// A loopback address other than the ones the host and the tests use by name.
std::uint32_t random_loopback(std::mt19937& rng) {
  std::uniform_int_distribution<std::uint32_t> d(0x010000, 0xfffffe);
  return 0x7f000000u | d(rng);
}

}  // namespace

Simulator::Simulator(SimulatorOptions options) : options_(std::move(options)) {}

Simulator::~Simulator() {
  stop();
}

// The box is built last, after both sockets are open, so a failure leaves boxes_ as it was.
std::error_code Simulator::add_box(BoxConfig config) {
  if (started_) return std::make_error_code(std::errc::operation_in_progress);
  if (config.channel_types.empty() || config.channel_types.size() > 32) {
    return std::make_error_code(std::errc::invalid_argument);
  }
  platform::UdpSocket control;
  platform::UdpSocket large;
  std::uint32_t address = 0;
  if (config.address.empty()) {
    std::mt19937 rng(std::random_device{}());
    std::error_code error;
    // A box needs both ports on the same address. If either is taken, both sockets are closed and
    // another address is drawn; after 50 failures the last error is returned.
    for (int attempt = 0; attempt < 50; ++attempt) {
      address = random_loopback(rng);
      error = open_socket(control, address, config.control_port);
      if (!error) error = open_socket(large, address, kLargeDataPort);
      if (!error) break;
      control.close();
      large.close();
    }
    if (error) return error;
    config.address = platform::Endpoint{address, 0}.address_text();
  } else {
    const auto parsed = platform::parse_ipv4(config.address);
    if (!parsed) return std::make_error_code(std::errc::invalid_argument);
    address = *parsed;
    if (auto error = open_socket(control, address, config.control_port)) return error;
    if (auto error = open_socket(large, address, kLargeDataPort)) return error;
  }
  // Port 0 lets the system choose, and the choice must be read before the socket is moved into the
  // box.
  if (config.control_port == 0) config.control_port = control.local_endpoint().port;
  if (config.serial.empty()) {
    config.serial = "SIM" + std::to_string(address & 0xffffff);
  }
  boxes_.push_back(std::make_unique<Box>(std::move(config), std::move(control), std::move(large),
                                         &stray_, options_.voice_records_per_datagram));
  return {};
}

std::error_code Simulator::start() {
  if (started_) return {};
  const auto stray = platform::parse_ipv4(options_.stray_address);
  if (!stray) return std::make_error_code(std::errc::invalid_argument);
  // stop() leaves this socket open, so a later start() closes it before opening it again.
  stray_.close();
  if (auto error = open_socket(stray_, *stray, 0)) return error;
  started_ = true;
  // The last function wakes the thread out of poll, which could otherwise sleep for up to 500 ms.
  receiver_.start(
      "boxsim-recv", [this](const std::atomic<bool>& running) { receive_loop(running); },
      [this] { receive_wake_.signal(); });
  ticker_.start(
      "boxsim-tick", [this](const std::atomic<bool>& running) { tick_loop(running); },
      [this] {
        // The lock keeps the notification from falling between tick_loop's test of running and its
        // wait, where it would be lost.
        std::lock_guard lock(tick_mutex_);
        tick_cv_.notify_all();
      });
  return {};
}

void Simulator::stop() {
  // Makes a second call harmless, as when the destructor follows an explicit stop().
  if (!started_) return;
  ticker_.stop();
  receiver_.stop();
  started_ = false;
}

void Simulator::receive_loop(const std::atomic<bool>& running) {
  struct Source {
    Box* box;
    bool large;
  };
  // fds and sources run in parallel, so the same index gives a descriptor and its box. Entry 0 is
  // the wake-up descriptor and has no box, which is why the loop over sockets begins at 1.
  std::vector<pollfd> fds;
  std::vector<Source> sources;
  fds.push_back({receive_wake_.fd(), POLLIN, 0});
  sources.push_back({nullptr, false});
  for (auto& box : boxes_) {
    fds.push_back({box->control_socket().native_handle(), POLLIN, 0});
    sources.push_back({box.get(), false});
    fds.push_back({box->large_data_socket().native_handle(), POLLIN, 0});
    sources.push_back({box.get(), true});
  }
  std::array<std::byte, 2048> buffer{};
  while (running.load()) {
    const int ready = ::poll(fds.data(), fds.size(), 500);
    // Covers the timeout as well as an interrupted poll; both go back to test running.
    if (ready <= 0) continue;
    if (fds[0].revents != 0) receive_wake_.clear();
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      auto& socket =
          sources[i].large ? sources[i].box->large_data_socket() : sources[i].box->control_socket();
      // Empties the socket before going on to the next one.
      for (;;) {
        const auto r = socket.receive(buffer, 0);
        if (r.status != platform::UdpSocket::RecvStatus::kData) break;
        const auto* data = reinterpret_cast<const std::uint8_t*>(buffer.data());
        sources[i].box->on_datagram(std::span(data, r.size), r.from, sources[i].large,
                                    Clock::now());
      }
    }
  }
}

void Simulator::tick_loop(const std::atomic<bool>& running) {
  auto next_voice = Clock::now() + kVoicePeriod;
  std::unique_lock lock(tick_mutex_);
  while (running.load()) {
    lock.unlock();
    auto now = Clock::now();
    int rounds = 0;
    // A thread 50 ms late runs three rounds, for 0, 20 and 40 ms. One 300 ms late runs five, and
    // the line after the loop then drops the rest by setting the next round 20 ms from now.
    while (now >= next_voice && rounds < kMaxCatchUpRounds) {
      for (auto& box : boxes_)
        box->voice_round();
      next_voice += kVoicePeriod;
      ++rounds;
    }
    if (now >= next_voice) next_voice = now + kVoicePeriod;
    now = Clock::now();
    for (auto& box : boxes_)
      box->service(now);
    lock.lock();
    // Sleeps until the next voice round or for 5 ms, whichever ends first.
    tick_cv_.wait_until(lock, std::min(next_voice, now + kServicePeriod),
                        [&] { return !running.load(); });
  }
}

}  // namespace kelvane::boxsim
