/*
 * Lays out one play datagram in a fixed-size array: a 16-byte header, then audio cut or padded so
 * that it fills the rest exactly.
 */
#include "commands/play_packet.h"

#include <algorithm>

namespace kelvane::tavolink {

std::array<std::byte, kPlayPacketSize> build_play_packet(int channel_in_box,
                                                         std::span<const std::uint8_t> alaw) {
  std::array<std::byte, kPlayPacketSize> packet{};
  // Least significant byte first, whatever the host's byte order: 0x34123412 goes out as 12 34 12
  // 34.
  for (int i = 0; i < 4; ++i)
    packet[i] = static_cast<std::byte>((kPlayPacketMagic >> (8 * i)) & 0xff);
  packet[4] = std::byte{1};
  packet[5] = static_cast<std::byte>(channel_in_box + 1);
  const std::size_t n = std::min(alaw.size(), kPlayPacketAudio);
  std::transform(alaw.begin(), alaw.begin() + n, packet.begin() + 16,
                 [](std::uint8_t b) { return std::byte{b}; });
  std::fill(packet.begin() + 16 + n, packet.end(), std::byte{kAlawSilence});
  return packet;
}

}  // namespace kelvane::tavolink
