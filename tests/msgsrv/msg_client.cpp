/*
 * Codes the 276-byte datagrams by hand and exchanges them with the server over a loopback UDP
 * socket. Each command goes through send, which fills a zeroed datagram and passes it to send_raw.
 * In the other direction next drops whatever does not look like a notice and decodes the rest, and
 * next_of repeats it until the wanted type turns up. Nothing is kept between calls but the socket,
 * so a reply waits there until a test asks for it.
 */
#include "msg_client.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace kelvane::testing {

namespace {

// A 20-byte header followed by 256 bytes of data, in both directions.
constexpr std::size_t kSize = 276;

// Lowest byte first, whatever the host's byte order: 0x11112222 goes out as 22 22 11 11.
void put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = v & 0xff;
  p[1] = (v >> 8) & 0xff;
  p[2] = (v >> 16) & 0xff;
  p[3] = v >> 24;
}

// The top byte is widened to unsigned first, because a value of 0x80 or more shifted by 24 does
// not fit an int.
std::uint32_t get32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

MsgClient::MsgClient(platform::Endpoint server) : server_(server) {
  if (socket_.open({0x7f000001, 0})) throw std::runtime_error("cannot bind the test client");
}

void MsgClient::send(std::uint8_t command, std::int32_t channel, std::int32_t length,
                     std::int32_t echo, std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, kSize> d{};
  put32(&d[0], 0x11112222);
  d[4] = command;
  put32(&d[8], static_cast<std::uint32_t>(channel));
  put32(&d[12], static_cast<std::uint32_t>(length));
  put32(&d[16], static_cast<std::uint32_t>(echo));
  // Data beyond 256 bytes is cut, while `length` goes out as given, so a test can announce a
  // length that differs from its data.
  if (!data.empty()) std::memcpy(&d[20], data.data(), std::min<std::size_t>(data.size(), 256));
  send_raw(std::as_bytes(std::span(d)));
}

void MsgClient::send_raw(std::span<const std::byte> bytes) {
  socket_.send_to(bytes, server_);
}

void MsgClient::login(std::int32_t channel, std::string_view code) {
  std::array<std::uint8_t, 256> text{};
  // Copying at most 255 bytes leaves the last one zero, so the code is terminated even when it is
  // too long.
  std::memcpy(text.data(), code.data(), std::min<std::size_t>(code.size(), 255));
  send(1, channel, 0, 0, text);
}

void MsgClient::logout(std::int32_t channel) {
  send(2, channel, 0, 0, {});
}

void MsgClient::heartbeat() {
  send(3, 0, 0, 0, {});
}

void MsgClient::message(std::int32_t channel, std::span<const std::uint8_t> data,
                        std::int32_t length, std::int32_t echo) {
  send(4, channel, length, echo, data);
}

std::optional<MsgClient::Notice> MsgClient::next(int timeout_ms) {
  // One deadline covers the whole loop, so discarded datagrams do not prolong the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::array<std::byte, 1024> buffer;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    // The cast rounds towards zero, so a deadline passed by less than a millisecond gives 0 and
    // still allows one receive.
    if (left < 0) return std::nullopt;
    auto got = socket_.receive(buffer, static_cast<int>(left));
    if (got.status != platform::UdpSocket::RecvStatus::kData) {
      if (got.status == platform::UdpSocket::RecvStatus::kTimeout) return std::nullopt;
      continue;
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(buffer.data());
    // The buffer is larger than a notice, so an overlong datagram shows its real size and is
    // skipped too.
    if (got.size != kSize || get32(p) != 0x12341234) continue;
    Notice n;
    n.type = p[4];
    n.result = static_cast<std::int32_t>(get32(p + 12));
    n.echo = static_cast<std::int32_t>(get32(p + 16));
    std::memcpy(n.data.data(), p + 20, 256);
    return n;
  }
}

// Notices of other types are consumed and lost, so a test must ask for replies in the order they
// arrive.
std::optional<MsgClient::Notice> MsgClient::next_of(std::uint8_t type, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left < 0) return std::nullopt;
    auto n = next(static_cast<int>(left));
    if (!n || n->type == type) return n;
  }
}

}  // namespace kelvane::testing
