#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kelvane::tavolink {

// The 528-byte datagram that carries 512 A-law bytes to a channel's line,
// sent to the box's port 7000: magic 0x34123412, 1, the channel within the
// box counted from 1, ten zero bytes, then the audio. Bytes the sender has
// no audio for are A-law silence (0x55).
inline constexpr std::uint32_t kPlayPacketMagic = 0x34123412;
inline constexpr std::size_t kPlayPacketSize = 528;
inline constexpr std::size_t kPlayPacketAudio = 512;
inline constexpr std::uint8_t kAlawSilence = 0x55;

std::array<std::byte, kPlayPacketSize> build_play_packet(int channel_in_box,
                                                         std::span<const std::uint8_t> alaw);

}  // namespace kelvane::tavolink
