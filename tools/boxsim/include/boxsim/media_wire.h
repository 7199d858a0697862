#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "boxsim/wire.h"

// What a box exchanges with the PC for playback, SMS and speech: the play
// datagram the PC sends to port 7000, the play request (message 24), and
// the 1052-byte received-SMS datagram a box sends to the PC's large-data
// port.
namespace kelvane::boxsim::wire {

inline constexpr std::uint32_t kPlayMagic = 0x34123412;
inline constexpr std::size_t kPlaySize = 528;
inline constexpr std::size_t kPlayAudio = 512;
inline constexpr std::uint32_t kSmsMagic = 0x87658765;
inline constexpr std::size_t kSmsSize = 1052;

namespace pc {
inline constexpr std::uint8_t kPlayStart = 20;
inline constexpr std::uint8_t kPlayStop = 21;
inline constexpr std::uint8_t kStopSpeaking = 22;
}  // namespace pc

namespace box {
inline constexpr std::uint8_t kPlayRequest = 24;
inline constexpr std::uint8_t kSpeechStart = 25;
inline constexpr std::uint8_t kSpeechEnd = 26;
inline constexpr std::uint8_t kSpeechNothing = 29;
inline constexpr std::uint8_t kSmsResponse = 81;
inline constexpr std::uint8_t kSmsSent = 82;
inline constexpr std::uint8_t kSmsStatusReport = 90;
}  // namespace box

// A play datagram: the channel (0-based; sent as channel + 1) and 512 bytes.
struct PlayPacket {
  int channel = 0;
  std::array<std::uint8_t, kPlayAudio> audio{};
};
std::optional<PlayPacket> decode_play(std::span<const std::uint8_t> bytes);

// Message 24: the packets the box can take now (param) and the size of its
// play buffer (the signed byte at record offset 16).
ControlRecord play_request(std::uint8_t channel, int free_packets, int buffer_packets);

// A received SMS part as the box sends it. Texts are written as given into
// their fields, cut to the field (no terminator when they fill it).
struct ReceivedSms {
  int channel = 0;  // within the box, 0-based
  std::int32_t box_value = 0;
  std::int32_t parts = 0;  // 0 or less: single message
  std::int32_t part = 0;
  bool eight_bit = true;  // else UCS-2 in hexadecimal text
  std::string sender;     // 30-byte field
  std::string timestamp;  // 20-byte field
  std::string text;       // from offset 88 to the end
};
std::array<std::uint8_t, kSmsSize> encode(const ReceivedSms& sms);

}  // namespace kelvane::boxsim::wire
