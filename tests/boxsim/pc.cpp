/*
 * Plays the PC's side of the box protocol over one UDP socket, encoding commands into datagrams
 * and turning the answers into a queue of items. next is the one reader of the socket: it empties
 * the queue first, then receives and splits another datagram, until its deadline. next_control
 * sits on top of it and drops items without a control record.
 */
#include "pc.h"

#include <algorithm>
#include <array>
#include <span>

#include <gtest/gtest.h>

namespace kelvane::boxsim {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kLocalhost = 0x7f000001;

}  // namespace

Pc::Pc() {
  EXPECT_FALSE(socket_.open({kLocalhost, 0}));
}

void Pc::send(const wire::PcCommand& command, platform::Endpoint to) {
  const auto bytes = wire::encode(command);
  ASSERT_FALSE(socket_.send_to(std::as_bytes(std::span(bytes)), to));
}

void Pc::send_bytes(const std::vector<std::uint8_t>& bytes, platform::Endpoint to) {
  ASSERT_FALSE(socket_.send_to(std::as_bytes(std::span(bytes)), to));
}

void Pc::login(platform::Endpoint box, std::string user, std::string password,
               std::int32_t heart_timeout_ms) {
  wire::PcCommand c;
  c.command = wire::pc::kLogin;
  c.channel = 5;
  c.param1 = 500;
  c.param2 = heart_timeout_ms;
  std::copy(user.begin(), user.end(), c.data.begin());
  // The user name must fit in the 16 bytes before the password, which is copied second and would
  // overwrite the rest.
  std::copy(password.begin(), password.end(), c.data.begin() + 16);
  send(c, box);
}

void Pc::command(platform::Endpoint box, std::uint8_t code, std::uint8_t channel,
                 std::int32_t param1) {
  wire::PcCommand c;
  c.command = code;
  c.channel = channel;
  c.param1 = param1;
  send(c, box);
}

std::optional<Item> Pc::next(std::chrono::milliseconds timeout, bool want_voice) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    while (!queue_.empty()) {
      Item item = queue_.front();
      queue_.pop_front();
      // Voice that was not asked for is dropped here, not kept for a later call.
      if (want_voice || !item.voice) return item;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return {};
    std::array<std::byte, 2048> buffer{};
    const auto r = socket_.receive(buffer, static_cast<int>(left.count()));
    if (r.status != platform::UdpSocket::RecvStatus::kData) continue;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), r.size);
    if (r.size == wire::kNoteSize) {
      // A note is told from records by its size alone, and is queued even if decode_note refuses
      // it.
      queue_.push_back({r.from, {}, {}, wire::decode_note(bytes)});
      continue;
    }
    for (std::size_t at = 0; at + wire::kRecordSize <= r.size; at += wire::kRecordSize) {
      const auto record = bytes.subspan(at, wire::kRecordSize);
      // Both decoders try each record; one that neither accepts still becomes an item, with empty
      // fields.
      queue_.push_back({r.from, wire::decode_control(record), wire::decode_voice(record), {}});
    }
  }
}

std::optional<wire::ControlRecord> Pc::next_control(std::chrono::milliseconds timeout) {
  for (;;) {
    auto item = next(timeout);
    if (!item) return {};
    if (item->control) return item->control;
  }
}

}  // namespace kelvane::boxsim
