// Client datagrams through the decoder and the client table.
#include <cstddef>
#include <cstdint>
#include <span>

#include "client_table.h"
#include "event_ring.h"
#include "packet.h"
#include "platform/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane;
  static platform::ManualClock clock;
  mendro::EventRing events;
  events.create();
  mendro::MessageQueue messages(mendro::kMessageSlots);
  mendro::SendQueue sends(mendro::kSendSlots);
  mendro::ClientTable table(events, messages, sends, clock);
  table.set_channel_count(4);
  table.set_authcode(0, "1234");
  table.set_authcode(1, "");
  // The first byte picks one of a few senders; the rest is the datagram.
  if (size == 0) return 0;
  const platform::Endpoint from{0x7f000001, static_cast<std::uint16_t>(1000 + data[0] % 3)};
  auto bytes = std::as_bytes(std::span(data + 1, size - 1));
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), mendro::kPacketSize);
    if (auto request = mendro::decode_request(bytes.first(n))) table.handle(*request, from);
    bytes = bytes.subspan(n);
    clock.advance(3000);
    table.timeout_scan();
    table.status_push();
  }
  return 0;
}
