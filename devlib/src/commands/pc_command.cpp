/*
 * Lays out the datagrams for a box byte by byte, so the result does not depend on the host's byte
 * order or struct padding. The short commands start from make_pc_command, and those with text add
 * it through put_text; the two large-data builders fill a larger zeroed buffer themselves. Numbers
 * in the short commands and both magics are little-endian, but the 16-bit fields of large data are
 * big-endian. Overlong text is cut, not reported.
 */
#include "commands/pc_command.h"

#include <algorithm>
#include <cstring>

#include "base/text_cut.h"

namespace kelvane::tavolink {
namespace {

// Lowest byte first: 0x12345678 is stored as 78 56 34 12.
void put_u32(std::span<std::byte> out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[at + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
}

// Highest byte first: 588 is 0x024C and is stored as 02 4C. Bits above the low 16 are lost.
void put_u16_be(std::span<std::byte> out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::byte>((value >> 8) & 0xFF);
  out[at + 1] = static_cast<std::byte>(value & 0xFF);
}

// Copies at most `max_bytes` of text (never splitting a character) to `at`;
// the bytes after it stay zero, so the text is zero-terminated.
void put_text(std::span<std::byte> out, std::size_t at, std::string_view text,
              std::size_t max_bytes) {
  // Nothing here checks the size of `out`; each caller must pick a limit that fits its field and
  // leaves a zero byte after it.
  const std::string_view kept = cut_bytes(text, max_bytes);
  std::memcpy(out.data() + at, kept.data(), kept.size());
}

// Works on its own copy of the command and returns it. The data area has 32 bytes, so a limit of
// 31 is the largest that keeps the final zero.
pc_command with_text(pc_command cmd, std::string_view text, std::size_t max_bytes) {
  put_text(cmd.bytes, pc_command::kDataOffset, text, max_bytes);
  return cmd;
}

pc_command channel_only(std::uint8_t command, std::uint8_t channel) {
  return make_pc_command(command, channel, 0, 0);
}

}  // namespace

pc_command make_pc_command(std::uint8_t command, std::uint8_t channel, std::int32_t param1,
                           std::int32_t param2) {
  // The array starts out zeroed, which gives bytes 6 and 7 and the whole data area their zeros.
  pc_command cmd;
  put_u32(cmd.bytes, 0, pc_command::kMagic);
  cmd.bytes[4] = static_cast<std::byte>(command);
  cmd.bytes[5] = static_cast<std::byte>(channel);
  put_u32(cmd.bytes, 8, static_cast<std::uint32_t>(param1));
  put_u32(cmd.bytes, 12, static_cast<std::uint32_t>(param2));
  return cmd;
}

pc_command build_stream_on(std::uint8_t channel, int local_port) {
  return make_pc_command(kCmdStreamOn, channel, local_port, 0);
}

pc_command build_stream_off(std::uint8_t channel, int local_port) {
  return make_pc_command(kCmdStreamOff, channel, local_port, 0);
}

pc_command build_heartbeat(int box_channel_count, std::uint32_t playing, int seconds) {
  pc_command cmd = make_pc_command(kCmdHeartbeat, 0, 1, seconds);
  // The upper bound keeps the shift below the 32 bits of `playing` and the flags within bytes 20
  // to 35; a negative count becomes 0.
  const int channels = std::clamp(box_channel_count, 0, 32);
  cmd.bytes[16] = std::byte{1};
  cmd.bytes[19] = static_cast<std::byte>(channels);
  for (int ch = 0; ch < channels; ++ch) {
    if ((playing >> ch) & 1u) {
      // Two channels share a byte, the even one in the high half. With `playing` 0b1101, channel 0
      // sets byte 20 to 0x10, and channels 2 and 3 together set byte 21 to 0x11.
      const auto flag = (ch % 2 == 0) ? std::byte{0x10} : std::byte{0x01};
      cmd.bytes[20 + ch / 2] |= flag;
    }
  }
  return cmd;
}

pc_command build_status_request() {
  return channel_only(kCmdStatusRequest, 0);
}

pc_command build_login(int app_mode, int heart_timeout_ms, std::string_view user,
                       std::string_view password) {
  // The channel byte carries app_mode here. CommandSender discards commands whose channel byte is
  // 32 or more, so the mode must stay below that for the login to go out.
  pc_command cmd =
      make_pc_command(kCmdLogin, static_cast<std::uint8_t>(app_mode), 500, heart_timeout_ms);
  // User and password each have a 16-byte field, at 16 and 32; the limit of 15 leaves a closing
  // zero in both.
  put_text(cmd.bytes, 16, user, 15);
  put_text(cmd.bytes, 32, password, 15);
  return cmd;
}

pc_command build_local_port(int local_port) {
  return make_pc_command(kCmdLocalPort, 0, local_port, 0);
}

pc_command build_logout() {
  return channel_only(kCmdLogout, 0);
}

pc_command build_client_message(std::uint8_t channel, int type, std::span<const std::byte> data) {
  // param2 carries the length kept, not the length given: 40 bytes of data are sent as 31 with
  // param2 31, and the last byte of the command stays zero.
  const std::size_t n = std::min<std::size_t>(data.size(), 31);
  pc_command cmd = make_pc_command(kCmdClientMessage, channel, type, static_cast<int>(n));
  std::copy_n(data.begin(), n, cmd.bytes.begin() + pc_command::kDataOffset);
  return cmd;
}

pc_command build_web_page(bool on) {
  return make_pc_command(kCmdWebPage, 0, on ? 1 : 0, 0);
}

pc_command build_channel_notify(std::uint8_t channel) {
  return channel_only(kCmdChannelNotify, channel);
}

pc_command build_channel_param(std::uint8_t channel, int kind, int number, std::string_view name) {
  pc_command cmd = make_pc_command(kCmdChannelParam, channel, kind, number);
  // For the other kinds `name` is ignored and the data area stays zero.
  if (kind == kParamLineName || kind == kParamAgentName) return with_text(cmd, name, 31);
  return cmd;
}

pc_command build_play_start(std::uint8_t channel, int value) {
  return make_pc_command(kCmdPlayStart, channel, value, 0);
}

pc_command build_play_stop(std::uint8_t channel) {
  return channel_only(kCmdPlayStop, channel);
}

pc_command build_stop_speaking(std::uint8_t channel) {
  return channel_only(kCmdStopSpeaking, channel);
}

pc_command build_mic_talk_start(std::uint8_t channel, int value) {
  return make_pc_command(kCmdMicTalkStart, channel, value, 0);
}

pc_command build_mic_talk_stop(std::uint8_t channel, int value) {
  return make_pc_command(kCmdMicTalkStop, channel, value, 0);
}

pc_command build_connect_channels(std::uint8_t channel, int other_channel, int value) {
  return make_pc_command(kCmdConnectChannels, channel, other_channel, value);
}

pc_command build_disconnect_routed(std::uint8_t channel) {
  return channel_only(kCmdDisconnectRouted, channel);
}

pc_command build_dial(std::uint8_t channel, std::string_view digits) {
  return with_text(channel_only(kCmdDial, channel), digits, 30);
}

pc_command build_answer(std::uint8_t channel) {
  return channel_only(kCmdAnswer, channel);
}

pc_command build_drop_call(std::uint8_t channel, int local_port) {
  return make_pc_command(kCmdDropCall, channel, local_port, 0);
}

pc_command build_make_call(std::uint8_t channel, std::string_view number) {
  return with_text(channel_only(kCmdMakeCall, channel), number, 24);
}

pc_command build_add_third_party(std::uint8_t channel, std::string_view number) {
  return with_text(channel_only(kCmdAddThirdParty, channel), number, 24);
}

pc_command build_query_sms(std::uint8_t channel) {
  return channel_only(kCmdQuerySms, channel);
}

pc_command build_read_sms(std::uint8_t channel, int storage_index) {
  return make_pc_command(kCmdReadSms, channel, storage_index, 0);
}

pc_command build_delete_sms(std::uint8_t channel, int storage_index) {
  return make_pc_command(kCmdDeleteSms, channel, storage_index, 0);
}

pc_command build_largedata_address(std::string_view address, int port) {
  return with_text(make_pc_command(kCmdLargeDataAddress, 0, port, 0), address, 30);
}

pc_command build_note_answer(std::uint8_t channel, bool accepted, std::string_view echo) {
  return with_text(make_pc_command(kCmdNoteAnswer, channel, accepted ? 1 : 0, 0), echo, 30);
}

std::vector<std::byte> build_sms_part(std::uint8_t channel, const SmsPart& part) {
  // Text starts right after the two length bytes at 110, which leaves 700 - 112 = 588 bytes for
  // it.
  constexpr std::size_t kTextOffset = 112;
  std::vector<std::byte> msg(largedata_msg::kSize);
  put_u32(msg, 0, largedata_msg::kMagic);
  msg[4] = std::byte{1};
  // Large data counts channels from 1, while the 48-byte commands count from 0: channel 0 is sent
  // as 1.
  msg[5] = static_cast<std::byte>(channel + 1);
  msg[7] = static_cast<std::byte>(part.eight_bit ? 1 : 0);
  // Part count and part number keep their low 8 bits only, and the reference below its low 16.
  msg[8] = static_cast<std::byte>(part.part_count);
  msg[9] = static_cast<std::byte>(part.part_number);
  put_u16_be(msg, 10, static_cast<std::uint32_t>(part.reference));
  msg[12] = std::byte{2};
  msg[13] = static_cast<std::byte>(part.status_report ? 1 : 0);
  // Fixed fields that the box expects as they stand.
  put_text(msg, 20, "velko", 5);
  put_text(msg, 40, "velko", 5);
  put_text(msg, 70, "00001", 5);
  // The number fills at most bytes 90 to 108, so byte 109 stays zero ahead of the length.
  put_text(msg, 90, part.number, 19);
  const std::string_view text = cut_bytes(part.text, msg.size() - kTextOffset);
  // The length is taken after the cut, so it matches the bytes copied. It also marks the end of
  // the text, since a text of 588 bytes leaves no room for a zero.
  put_u16_be(msg, 110, static_cast<std::uint32_t>(text.size()));
  std::memcpy(msg.data() + kTextOffset, text.data(), text.size());
  return msg;
}

std::vector<std::byte> build_speech(std::uint8_t channel, std::string_view text) {
  constexpr std::size_t kTextOffset = 70;
  // The cut comes first because the buffer size, the length field and the copy all depend on the
  // kept size.
  const std::string_view kept = cut_bytes(text, largedata_msg::kMaxSpeechBytes);
  // 500 bytes end at 570 and fit in 700; 501 bytes already select 1100, where the maximum of 1000
  // ends at 1070. Zero bytes therefore follow the text in both sizes.
  std::vector<std::byte> msg(kept.size() > 500 ? largedata_msg::kLongSize : largedata_msg::kSize);
  put_u32(msg, 0, largedata_msg::kMagic);
  msg[4] = std::byte{3};
  msg[5] = static_cast<std::byte>(channel + 1);
  put_u16_be(msg, 10, static_cast<std::uint32_t>(kept.size()));
  put_text(msg, 20, "velko", 5);
  put_text(msg, 40, "velko", 5);
  std::memcpy(msg.data() + kTextOffset, kept.data(), kept.size());
  return msg;
}

}  // namespace kelvane::tavolink
