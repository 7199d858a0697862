/*
 * Converts the media messages that have a layout of their own: play packets are decoded into a
 * channel and audio, and received SMS are encoded into a zero-filled datagram of fixed size.
 * 32-bit numbers are little-endian. A request for more play audio travels as an ordinary control
 * record instead.
 */
#include "boxsim/media_wire.h"

#include <algorithm>

namespace kelvane::boxsim::wire {
namespace {

std::uint32_t u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Text that fills the whole field gets no terminating zero; shorter text ends at the zeros already
// in out.
void put_field(std::span<std::uint8_t> out, std::size_t offset, std::size_t field,
               const std::string& text) {
  std::copy_n(text.begin(), std::min(text.size(), field), out.begin() + offset);
}

}  // namespace

std::optional<PlayPacket> decode_play(std::span<const std::uint8_t> bytes) {
  // The size is tested first, which keeps the reads after it in bounds.
  if (bytes.size() != kPlaySize || u32(bytes.data()) != kPlayMagic || bytes[4] != 1) return {};
  PlayPacket p;
  // Channels count from 1 on the wire, so a zero byte becomes -1.
  p.channel = static_cast<int>(bytes[5]) - 1;
  std::copy_n(bytes.begin() + 16, kPlayAudio, p.audio.begin());
  return p;
}

ControlRecord play_request(std::uint8_t channel, int free_packets, int buffer_packets) {
  ControlRecord r;
  r.command = box::kPlayRequest;
  r.channel = channel;
  r.param = free_packets;
  // Goes through a signed byte, so -1 is sent as 0xff.
  r.data[0] = static_cast<std::uint8_t>(static_cast<std::int8_t>(buffer_packets));
  return r;
}

std::array<std::uint8_t, kSmsSize> encode(const ReceivedSms& sms) {
  std::array<std::uint8_t, kSmsSize> out{};
  put32(out.data(), kSmsMagic);
  out[4] = 1;
  out[5] = static_cast<std::uint8_t>(sms.channel);
  put32(out.data() + 8, static_cast<std::uint32_t>(sms.box_value));
  put32(out.data() + 12, static_cast<std::uint32_t>(sms.parts));
  put32(out.data() + 16, static_cast<std::uint32_t>(sms.part));
  put32(out.data() + 20, sms.eight_bit ? 1u : 0u);
  put_field(out, 38, 30, sms.sender);
  put_field(out, 68, 20, sms.timestamp);
  put_field(out, 88, kSmsSize - 88, sms.text);
  return out;
}

}  // namespace kelvane::boxsim::wire
