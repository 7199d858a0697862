/*
 * Converts between wire datagrams and the Request and Reply structs, field by field at fixed
 * offsets, so that neither struct padding nor the machine's byte order matters. The magic comes
 * first, and the data fills the rest from offset 20.
 */
#include "packet.h"

#include <algorithm>
#include <cstring>

namespace kelvane::mendro {

namespace {

// Lowest byte first: the bytes 22 22 11 11 give 0x11112222.
std::uint32_t get_u32(std::span<const std::byte> bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i)
    v |= std::to_integer<std::uint32_t>(bytes[at + i]) << (8 * i);
  return v;
}

void put_u32(std::span<std::byte> bytes, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<std::byte>(v >> (8 * i));
}

constexpr std::size_t kDataOffset = 20;

}  // namespace

std::string_view Request::text() const {
  const char* chars = reinterpret_cast<const char*>(data.data());
  return {chars, strnlen(chars, data.size())};
}

std::optional<Request> decode_request(std::span<const std::byte> bytes) {
  // The size is tested first, which keeps this get_u32 and the reads below within the datagram.
  if (bytes.size() != kPacketSize || get_u32(bytes, 0) != kRequestMagic) return std::nullopt;
  Request r;
  r.command = std::to_integer<std::uint8_t>(bytes[4]);
  r.channel = static_cast<std::int32_t>(get_u32(bytes, 8));
  r.length = static_cast<std::int32_t>(get_u32(bytes, 12));
  r.echo = static_cast<std::int32_t>(get_u32(bytes, 16));
  std::copy_n(bytes.begin() + kDataOffset, kDataSize, r.data.begin());
  return r;
}

Datagram encode_reply(const Reply& reply) {
  // Zeroed because no field fills bytes 5 to 11, which go out as zero.
  Datagram d{};
  put_u32(d, 0, kReplyMagic);
  d[4] = static_cast<std::byte>(reply.type);
  put_u32(d, 12, static_cast<std::uint32_t>(reply.result));
  put_u32(d, 16, static_cast<std::uint32_t>(reply.echo));
  std::copy(reply.data.begin(), reply.data.end(), d.begin() + kDataOffset);
  return d;
}

}  // namespace kelvane::mendro
