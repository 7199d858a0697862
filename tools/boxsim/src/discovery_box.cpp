/*
 * Answers UDP discovery: a search gets the box's identity and network settings, and a set-address
 * request can change those settings. A receiver thread runs receive_loop, which tells the two
 * requests apart by size and marker bytes and drops everything else. mutex_ guards the settings,
 * the answer count and the request log, which other threads read; config_ is read without it
 * because the code here does not change it after construction.
 */
#include "boxsim/discovery_box.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace kelvane::boxsim {
namespace {

constexpr std::size_t kSearchSize = 20;
constexpr std::size_t kSetAddressSize = 54;
constexpr std::size_t kReplySize = 64;
constexpr std::string_view kSearchText = "Brevox Search";
constexpr std::array<std::uint8_t, 4> kReplyMagic{0x00, 0x11, 0x44, 0x99};
constexpr std::array<std::uint8_t, 4> kSetAddressTrailer{1, 2, 3, 4};

std::array<std::uint8_t, kReplySize> reply(std::uint8_t kind) {
  std::array<std::uint8_t, kReplySize> out{};
  std::copy(kReplyMagic.begin(), kReplyMagic.end(), out.begin());
  out[4] = kind;
  return out;
}

// A 16-byte login field: up to the first NUL.
std::string login_field(const std::vector<std::uint8_t>& request, std::size_t offset) {
  std::string text;
  // The request must hold 16 bytes from offset on, which the size test in receive_loop ensures. A
  // field with no NUL is taken as all 16 characters.
  for (std::size_t i = offset; i < offset + 16 && request[i] != 0; ++i) {
    text.push_back(static_cast<char>(request[i]));
  }
  return text;
}

}  // namespace

DiscoveryBox::DiscoveryBox(DiscoveryBoxConfig config)
    : config_(std::move(config)), settings_(config_.settings) {}

DiscoveryBox::~DiscoveryBox() {
  stop();
}

std::error_code DiscoveryBox::start() {
  // Allows a restart. Settings changed by a request survive it, since start does not reload them
  // from config_.
  stop();
  const auto address = platform::parse_ipv4(config_.listen_address);
  if (!address) return std::make_error_code(std::errc::invalid_argument);
  if (auto ec = socket_.open({*address, config_.port})) return ec;
  socket_.clear_wake();
  // The second callback gets the thread out of a receive that has no timeout, so that stop can
  // finish.
  receiver_.start(
      "boxsim-discover", [this](const std::atomic<bool>& running) { receive_loop(running); },
      [this] { socket_.wake(); });
  return {};
}

void DiscoveryBox::stop() {
  // The thread goes first because receive_loop is still using the socket.
  receiver_.stop();
  socket_.close();
}

DiscoverySettings DiscoveryBox::settings() const {
  const std::lock_guard lock(mutex_);
  return settings_;
}

std::size_t DiscoveryBox::searches_answered() const {
  const std::lock_guard lock(mutex_);
  return searches_answered_;
}

std::vector<std::vector<std::uint8_t>> DiscoveryBox::set_address_requests() const {
  const std::lock_guard lock(mutex_);
  return set_address_requests_;
}

bool DiscoveryBox::wait_for_set_address_requests(std::size_t count,
                                                 std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return set_address_requests_.size() >= count; });
}

void DiscoveryBox::receive_loop(const std::atomic<bool>& running) {
  std::array<std::byte, 1000> buffer{};
  while (running) {
    const auto received = socket_.receive(buffer, -1);
    if (received.status == platform::UdpSocket::RecvStatus::kError) break;
    if (received.status != platform::UdpSocket::RecvStatus::kData) continue;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
    const std::vector<std::uint8_t> datagram(bytes, bytes + received.size);
    // A search is exactly 20 bytes and begins with the search text. Byte 16 is its number, echoed
    // in byte 5 of the reply.
    if (datagram.size() == kSearchSize &&
        std::memcmp(datagram.data(), kSearchText.data(), kSearchText.size()) == 0) {
      answer_search(datagram[16], received.from);
    } else if (datagram.size() == kSetAddressSize &&
               std::equal(kSetAddressTrailer.begin(), kSetAddressTrailer.end(),
                          datagram.begin() + 50)) {
      answer_set_address(datagram, received.from);
    }
  }
}

void DiscoveryBox::answer_search(std::uint8_t number, platform::Endpoint to) {
  auto out = reply(1);
  out[5] = number;
  {
    const std::lock_guard lock(mutex_);
    // Reply layout from here: address at 6, mask at 10, gateway at 14, MAC at 18, serial at 24 and
    // firmware at 40. Longer serials are cut at 16 bytes and firmware at 6; shorter ones leave
    // zeros.
    std::copy(settings_.address.begin(), settings_.address.end(), out.begin() + 6);
    std::copy(settings_.mask.begin(), settings_.mask.end(), out.begin() + 10);
    std::copy(settings_.gateway.begin(), settings_.gateway.end(), out.begin() + 14);
    ++searches_answered_;
  }
  std::copy(config_.mac.begin(), config_.mac.end(), out.begin() + 18);
  std::copy_n(config_.serial.begin(), std::min<std::size_t>(config_.serial.size(), 16),
              out.begin() + 24);
  std::copy_n(config_.firmware.begin(), std::min<std::size_t>(config_.firmware.size(), 6),
              out.begin() + 40);
  socket_.send_to(std::as_bytes(std::span(out)), to);
  changed_.notify_all();
}

void DiscoveryBox::answer_set_address(const std::vector<std::uint8_t>& request,
                                      platform::Endpoint to) {
  // Request layout: user at 0, password at 16, address at 32, mask at 36, gateway at 40, MAC at 44
  // and the trailer at 50, 54 bytes in all.
  const bool for_me = std::equal(config_.mac.begin(), config_.mac.end(), request.begin() + 44);
  std::uint8_t result = 1;
  if (login_field(request, 0) != config_.user) {
    result = 2;
  } else if (login_field(request, 16) != config_.password) {
    result = 3;
  }
  {
    const std::lock_guard lock(mutex_);
    // Logged whatever the MAC or login, but only a matching MAC with result 1 changes the
    // settings. This comes before the reply, so whoever has the reply already sees the new values
    // in settings().
    set_address_requests_.push_back(request);
    if (for_me && result == 1) {
      std::copy_n(request.begin() + 32, 4, settings_.address.begin());
      std::copy_n(request.begin() + 36, 4, settings_.mask.begin());
      std::copy_n(request.begin() + 40, 4, settings_.gateway.begin());
    }
  }
  // A request for another MAC gets no reply, not even an error.
  if (for_me) {
    auto out = reply(2);
    out[6] = result;
    socket_.send_to(std::as_bytes(std::span(out)), to);
  }
  changed_.notify_all();
}

}  // namespace kelvane::boxsim
