#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kelvane::tavolink {

// The 48-byte command from the PC to a box, little-endian:
// magic 0x12345678, command byte, channel within the box, two zero bytes,
// param1, param2, then 32 bytes of text or data (zero-filled).
struct pc_command {
  static constexpr std::uint32_t kMagic = 0x12345678;
  static constexpr std::size_t kSize = 48;
  static constexpr std::size_t kDataOffset = 16;

  std::array<std::byte, kSize> bytes{};

  std::uint8_t command() const { return static_cast<std::uint8_t>(bytes[4]); }
  std::uint8_t channel() const { return static_cast<std::uint8_t>(bytes[5]); }
};

// Command bytes.
enum PcCommandCode : std::uint8_t {
  kCmdLocalPort = 1,
  kCmdStreamOn = 2,
  kCmdStreamOff = 3,
  kCmdHeartbeat = 6,
  kCmdStatusRequest = 7,
  kCmdLogin = 8,
  kCmdLogout = 9,
  kCmdClientMessage = 16,
  kCmdWebPage = 17,
  kCmdChannelNotify = 18,
  kCmdChannelParam = 19,
  kCmdPlayStart = 20,
  kCmdPlayStop = 21,
  kCmdStopSpeaking = 22,
  kCmdMicTalkStart = 23,
  kCmdMicTalkStop = 24,
  kCmdConnectChannels = 25,
  kCmdDisconnectRouted = 26,
  kCmdDial = 27,
  kCmdAnswer = 31,
  kCmdDropCall = 32,
  kCmdMakeCall = 33,
  kCmdAddThirdParty = 34,
  kCmdQuerySms = 41,
  kCmdReadSms = 42,
  kCmdDeleteSms = 43,
  kCmdLargeDataAddress = 44,
  kCmdNoteAnswer = 45,
};

// Kinds of the channel-parameter command.
enum ChannelParamKind : int {
  kParamLineName = 1,
  kParamAgentName = 2,
  kParamChannelNumber = 3,
  kParamApply = 4,
};

// A command with its header fields and empty data.
pc_command make_pc_command(std::uint8_t command, std::uint8_t channel, std::int32_t param1,
                           std::int32_t param2);

// The builders. `channel` is the channel's index within its box.
// Tells the box the board's local port. Kept for the box protocol; the
// library itself has no use for it.
pc_command build_local_port(int local_port);
pc_command build_stream_on(std::uint8_t channel, int local_port);
pc_command build_stream_off(std::uint8_t channel, int local_port);
// `playing` has bit i set when channel i of the box plays; `seconds` counts
// from local midnight.
pc_command build_heartbeat(int box_channel_count, std::uint32_t playing, int seconds);
pc_command build_status_request();
pc_command build_login(int app_mode, int heart_timeout_ms, std::string_view user,
                       std::string_view password);
pc_command build_logout();
pc_command build_client_message(std::uint8_t channel, int type, std::span<const std::byte> data);
pc_command build_web_page(bool on);
pc_command build_channel_notify(std::uint8_t channel);
pc_command build_channel_param(std::uint8_t channel, int kind, int number, std::string_view name);
pc_command build_play_start(std::uint8_t channel, int value);
pc_command build_play_stop(std::uint8_t channel);
pc_command build_stop_speaking(std::uint8_t channel);
pc_command build_mic_talk_start(std::uint8_t channel, int value);
pc_command build_mic_talk_stop(std::uint8_t channel, int value);
pc_command build_connect_channels(std::uint8_t channel, int other_channel, int value);
pc_command build_disconnect_routed(std::uint8_t channel);
pc_command build_dial(std::uint8_t channel, std::string_view digits);
pc_command build_answer(std::uint8_t channel);
pc_command build_drop_call(std::uint8_t channel, int local_port);
pc_command build_make_call(std::uint8_t channel, std::string_view number);
pc_command build_add_third_party(std::uint8_t channel, std::string_view number);
pc_command build_query_sms(std::uint8_t channel);
pc_command build_read_sms(std::uint8_t channel, int storage_index);
pc_command build_delete_sms(std::uint8_t channel, int storage_index);
pc_command build_largedata_address(std::string_view address, int port);
pc_command build_note_answer(std::uint8_t channel, bool accepted, std::string_view echo);

// The large-data message (magic 0x21436587) for SMS and text to speak, sent
// to the box's port 7000.
struct largedata_msg {
  static constexpr std::uint32_t kMagic = 0x21436587;
  static constexpr std::uint16_t kPort = 7000;
  static constexpr std::size_t kSize = 700;
  static constexpr std::size_t kLongSize = 1100;
  static constexpr std::size_t kMaxSpeechBytes = 1000;
};

// One SMS part (type 1).
struct SmsPart {
  bool eight_bit = false;  // else UCS-2 in hexadecimal text
  int part_count = 1;
  int part_number = 1;  // from 1
  int reference = 0;
  bool status_report = false;
  std::string_view number;  // at most 19 characters
  std::string_view text;
};
std::vector<std::byte> build_sms_part(std::uint8_t channel, const SmsPart& part);
// Text to speak (type 3): 1100 bytes when the text is over 500 bytes, else 700.
std::vector<std::byte> build_speech(std::uint8_t channel, std::string_view text);

}  // namespace kelvane::tavolink
